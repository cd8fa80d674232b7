// ICMP echo with a ping socket or a raw socket, waited for in a local event loop.
#include "ethernetip/io/echo_probe.h"

#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <array>
#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ethernetip/core/ip_text.h"

namespace gristel {
namespace {

std::uint16_t checksum(const std::uint8_t* p, std::size_t n)
{
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < n; i += 2)
        sum += std::uint32_t(p[i] << 8 | p[i + 1]);
    if (n & 1)
        sum += std::uint32_t(p[n - 1] << 8);
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return std::uint16_t(~sum);
}

}  // namespace

EchoResult EchoWait(const QString& address, int timeoutMs)
{
    EchoResult result;
    bool raw = false;
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0) {
        fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        raw = true;
    }
    if (fd < 0) {
        result.socketFailed = true;
        result.error = QString::fromLocal8Bit(std::strerror(errno));
        return result;
    }
    static std::uint16_t sequence = 0;
    const std::uint16_t id = std::uint16_t(::getpid());
    const std::uint16_t seq = ++sequence;
    std::array<std::uint8_t, 8 + 32> req{};
    req[0] = 8;  // echo request
    req[4] = std::uint8_t(id >> 8);
    req[5] = std::uint8_t(id);
    req[6] = std::uint8_t(seq >> 8);
    req[7] = std::uint8_t(seq);
    for (std::size_t i = 0; i < 32; ++i)
        req[8 + i] = std::uint8_t('a' + i % 23);
    const std::uint16_t sum = checksum(req.data(), req.size());
    req[2] = std::uint8_t(sum >> 8);
    req[3] = std::uint8_t(sum);

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(IpToLong(address.toStdString()));
    if (::sendto(fd, req.data(), req.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0) {
        result.error = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return result;
    }

    QEventLoop loop;
    QSocketNotifier notifier(fd, QSocketNotifier::Read);
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&notifier, &QSocketNotifier::activated, &loop, [&] {
        std::array<std::uint8_t, 128> buf{};  // reply buffer of 128 bytes
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        const ssize_t n = ::recvfrom(fd, buf.data(), buf.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromLen);
        if (n <= 0 || from.sin_addr.s_addr != to.sin_addr.s_addr)
            return;
        std::size_t off = 0;
        if (raw) {
            off = std::size_t(buf[0] & 0x0F) * 4;  // skip the IPv4 header by its own length
        }
        if (std::size_t(n) < off + 8 || buf[off] != 0)
            return;
        const std::uint16_t rseq = std::uint16_t(buf[off + 6] << 8 | buf[off + 7]);
        const std::uint16_t rid = std::uint16_t(buf[off + 4] << 8 | buf[off + 5]);
        // A ping socket rewrites the identifier; only a raw socket sees ours.
        if (rseq != seq || (raw && rid != id))
            return;
        result.answered = true;
        loop.quit();
    });
    timeout.start(timeoutMs);
    loop.exec();
    ::close(fd);
    return result;
}

}  // namespace gristel
