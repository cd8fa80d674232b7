// The two PNIO-CM sockets.
#include "profinet/io/rpc_sockets.h"

#include <QSocketNotifier>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>

#include "profinet/core/rpc_frames.h"

namespace holvast {

namespace {

int OpenUdp()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    return fd;
}

bool BindPort(int fd, std::uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(port);
    return ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
}

}  // namespace

RpcSockets::RpcSockets(Receive receive, QObject* parent) : QObject(parent), m_receive(std::move(receive)) {}

RpcSockets::~RpcSockets()
{
    close();
}

std::optional<std::string> RpcSockets::open()
{
    close();
    m_client = OpenUdp();
    if (m_client < 0)
        return "Client socket could not be created.";
    m_server = OpenUdp();
    if (m_server < 0) {
        close();
        return "Server socket could not be created.";
    }
    if (!BindPort(m_server, kRpcControllerPort)) {
        close();
        return "Bind Error";
    }
    m_serverNotifier = std::make_unique<QSocketNotifier>(m_server, QSocketNotifier::Read);
    connect(m_serverNotifier.get(), &QSocketNotifier::activated, this, [this] { readAll(RpcSocket::Server); });
    // Watched from the start: an unbound socket is never readable.
    m_clientNotifier = std::make_unique<QSocketNotifier>(m_client, QSocketNotifier::Read);
    connect(m_clientNotifier.get(), &QSocketNotifier::activated, this, [this] { readAll(RpcSocket::Client); });
    return std::nullopt;
}

bool RpcSockets::bindClient()
{
    return m_client >= 0 && BindPort(m_client, kRpcDevicePort);
}

bool RpcSockets::send(RpcSocket from, bb::ByteSpan datagram, std::uint32_t ip, std::uint16_t port)
{
    const int fd = from == RpcSocket::Server ? m_server : m_client;
    if (fd < 0)
        return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(ip);
    to.sin_port = htons(port);
    return ::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
           ssize_t(datagram.size());
}

void RpcSockets::close()
{
    // The notifiers go before their sockets close. close() never runs inside an
    // activation: what a datagram causes reaches the owner's handlers later.
    m_serverNotifier.reset();
    m_clientNotifier.reset();
    if (m_server >= 0)
        ::close(m_server);
    if (m_client >= 0)
        ::close(m_client);
    m_server = m_client = -1;
}

void RpcSockets::readAll(RpcSocket which)
{
    // A datagram longer than the buffer is cut; the engine keeps at most 4197 bytes.
    std::array<std::uint8_t, kRpcBufferSize + 1> buf;
    for (int i = 0; i < 64; ++i) {
        const int fd = which == RpcSocket::Server ? m_server : m_client;
        if (fd < 0)
            return;
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = ::recvfrom(fd, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0)
            return;
        m_receive(which, {buf.data(), std::size_t(n)}, ntohl(from.sin_addr.s_addr), ntohs(from.sin_port));
    }
}

}  // namespace holvast
