#include "ethernet/io/posix_socket.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace vanmir::io {

namespace {

sockaddr_in makeAddress(std::uint32_t ipv4, std::uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(ipv4);
    a.sin_port = htons(port);
    return a;
}

int fail(int fd, int* err)
{
    *err = errno;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

int newSocket(int type, int* err)
{
    const int fd = ::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        *err = errno;
    return fd;
}

}  // namespace

std::string SystemErrorText(int err) { return std::strerror(err); }

bool IsTransient(int err) { return err == EAGAIN || err == EWOULDBLOCK || err == EINTR; }

int OpenTcpListener(std::uint16_t port, int backlog, int* err)
{
    const int fd = newSocket(SOCK_STREAM, err);
    if (fd < 0)
        return -1;
    // A server restarted right after Stop must get its port back while old
    // connections linger in TIME_WAIT.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    const sockaddr_in a = makeAddress(INADDR_ANY, port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0)
        return fail(fd, err);
    if (::listen(fd, backlog) != 0)
        return fail(fd, err);
    return fd;
}

int OpenUdp(std::uint16_t port, int* err)
{
    const int fd = newSocket(SOCK_DGRAM, err);
    if (fd < 0)
        return -1;
    const sockaddr_in a = makeAddress(INADDR_ANY, port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0)
        return fail(fd, err);
    return fd;
}

bool SetBroadcast(int fd, int* err)
{
    const int one = 1;
    if (::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one) == 0)
        return true;
    *err = errno;
    return false;
}

int BeginTcpConnect(std::uint32_t ipv4, std::uint16_t port, bool* inProgress, int* err)
{
    *inProgress = false;
    const int fd = newSocket(SOCK_STREAM, err);
    if (fd < 0)
        return -1;
    const sockaddr_in a = makeAddress(ipv4, port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0)
        return fd;
    if (errno == EINPROGRESS) {
        *inProgress = true;
        return fd;
    }
    return fail(fd, err);
}

int PendingConnectError(int fd)
{
    int value = 0;
    socklen_t len = sizeof value;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &value, &len) != 0)
        return errno;
    return value;
}

int AcceptClient(int listenFd, std::uint32_t* peerIpv4, std::uint16_t* peerPort, int* err)
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    const int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&a), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
        *err = errno;
        return -1;
    }
    *peerIpv4 = ntohl(a.sin_addr.s_addr);
    *peerPort = ntohs(a.sin_port);
    return fd;
}

ReadStatus ReceiveChunk(int fd, std::uint8_t* buf, std::size_t cap, std::size_t* got, int* err)
{
    *got = 0;
    const ssize_t n = ::recv(fd, buf, cap, 0);
    if (n > 0) {
        *got = static_cast<std::size_t>(n);
        return ReadStatus::Data;
    }
    if (n == 0)
        return ReadStatus::EndOfStream;
    if (IsTransient(errno))
        return ReadStatus::WouldBlock;
    *err = errno;
    return ReadStatus::Error;
}

ReadStatus ReceiveDatagram(int fd, std::uint8_t* buf, std::size_t cap, std::size_t* got, std::size_t* realLength,
                           int* err, std::uint32_t* dropCount)
{
    *got = 0;
    *realLength = 0;
    iovec data{buf, cap};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(std::uint32_t))];
    msghdr msg{};
    msg.msg_iov = &data;
    msg.msg_iovlen = 1;
    if (dropCount) {
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
    }
    // MSG_TRUNC makes Linux return the datagram's real length, so a datagram longer
    // than the buffer is noticed instead of silently cut.
    const ssize_t n = ::recvmsg(fd, &msg, MSG_TRUNC);
    if (n >= 0) {
        *realLength = static_cast<std::size_t>(n);
        *got = std::min(*realLength, cap);
#ifdef SO_RXQ_OVFL
        if (dropCount) {
            for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
                if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_RXQ_OVFL &&
                    c->cmsg_len >= CMSG_LEN(sizeof(std::uint32_t)))
                    std::memcpy(dropCount, CMSG_DATA(c), sizeof(std::uint32_t));
            }
        }
#endif
        return ReadStatus::Data;
    }
    if (IsTransient(errno))
        return ReadStatus::WouldBlock;
    *err = errno;
    return ReadStatus::Error;
}

int SetReceiveBuffer(int fd, int bytes, int* err)
{
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) != 0) {
        *err = errno;
        return -1;
    }
    int granted = 0;
    socklen_t len = sizeof granted;
    if (::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted, &len) != 0) {
        *err = errno;
        return -1;
    }
    return granted;
}

bool EnableDropCount(int fd, int* err)
{
#ifdef SO_RXQ_OVFL
    const int on = 1;
    if (::setsockopt(fd, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on) == 0)
        return true;
    *err = errno;
#else
    *err = ENOPROTOOPT;
#endif
    return false;
}

long SendBytes(int fd, const std::uint8_t* data, std::size_t size, int* err)
{
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0)
        *err = errno;
    return static_cast<long>(n);
}

long SendDatagram(int fd, const std::uint8_t* data, std::size_t size, std::uint32_t ipv4, std::uint16_t port,
                  int* err)
{
    const sockaddr_in a = makeAddress(ipv4, port);
    const ssize_t n =
        ::sendto(fd, data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    if (n < 0)
        *err = errno;
    return static_cast<long>(n);
}

bool CloseSocket(int fd, int* err)
{
    if (::close(fd) == 0)
        return true;
    *err = errno;
    return false;
}

std::uint16_t LocalPort(int fd)
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return 0;
    return ntohs(a.sin_port);
}

}  // namespace vanmir::io
