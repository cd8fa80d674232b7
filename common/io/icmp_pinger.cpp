#include "common/io/icmp_pinger.h"

#include "common/io/icmp_echo.h"
#include "common/qt/qt_bytes.h"

#include <QHostAddress>
#include <QSocketNotifier>
#include <QTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace bb {

namespace {

std::uint16_t nextIdentifier()
{
    static std::uint16_t counter = 0;
    return static_cast<std::uint16_t>((static_cast<unsigned>(::getpid()) << 4) ^ ++counter);
}

}  // namespace

IcmpPinger::IcmpPinger(QObject* parent) : QObject(parent), m_timeout(new QTimer(this))
{
    qRegisterMetaType<bb::PingResult>();
    m_timeout->setSingleShot(true);
    connect(m_timeout, &QTimer::timeout, this, [this] { finish({}); });
}

IcmpPinger::~IcmpPinger()
{
    m_notifier.reset();
    if (m_fd >= 0)
        ::close(m_fd);
}

QByteArray IcmpPinger::standardPayload()
{
    QByteArray p(32, '\0');
    p[1] = 1;
    p[2] = 2;
    return p;
}

int IcmpPinger::openSocket(QString* error)
{
    QString datagramError;
    if (m_mode != Mode::RawOnly) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (fd >= 0) {
            m_raw = false;
            return fd;
        }
        datagramError = QStringLiteral("ICMP datagram socket: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        if (m_mode == Mode::DatagramOnly) {
            *error = datagramError;
            return -1;
        }
    }
    const int fd = ::socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd >= 0) {
        m_raw = true;
        return fd;
    }
    const QString rawError = QStringLiteral("raw ICMP socket: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    *error = datagramError.isEmpty() ? rawError : datagramError + QStringLiteral("; ") + rawError;
    return -1;
}

void IcmpPinger::ping(const QString& host, const QByteArray& payload, int timeoutMs)
{
    if (busy()) {
        finishLater({false, 0, QStringLiteral("a ping is already running")});
        return;
    }
    QHostAddress address;
    bool ok = false;
    const quint32 target = address.setAddress(host.trimmed()) ? address.toIPv4Address(&ok) : 0;
    if (!ok || host.trimmed().count(QLatin1Char('.')) != 3) {
        finishLater({});
        return;
    }
    QString error;
    const int fd = openSocket(&error);
    if (fd < 0) {
        finishLater({false, 0, error});
        return;
    }
    m_fd = fd;
    m_target = target;
    m_identifier = nextIdentifier();
    ++m_sequence;
    const auto frame = icmp::EncodeEchoRequest(
        m_identifier, m_sequence,
        bb::byteSpan(payload));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(target);
    m_clock.start();
    if (::sendto(fd, frame.data(), frame.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0) {
        // Nothing went out (no route, say): no reply, reported from the event
        // loop like every other outcome.
        release();
        finishLater({});
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { onReadable(); });
    m_timeout->start(timeoutMs);
}

void IcmpPinger::onReadable()
{
    std::uint8_t buf[1600];
    // Drain what is waiting; a raw socket also sees other hosts' and our own
    // echo requests, which do not match.
    for (int i = 0; i < 64 && m_fd >= 0; ++i) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = ::recvfrom(m_fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0)
            return;
        if (ntohl(from.sin_addr.s_addr) != m_target)
            continue;
        const auto reply = icmp::DecodeEchoReply(std::span(buf, static_cast<std::size_t>(n)), m_raw);
        // A datagram socket's identifier is chosen by the kernel, which also
        // delivers only this socket's replies.
        if (!reply || reply->sequence != m_sequence || (m_raw && reply->identifier != m_identifier))
            continue;
        finish({true, static_cast<int>(m_clock.elapsed()), QString()});
        return;
    }
}

void IcmpPinger::finish(const PingResult& result)
{
    release();
    emit finished(result);
}

void IcmpPinger::release()
{
    m_timeout->stop();
    if (m_notifier) {
        m_notifier->setEnabled(false);
        m_notifier.release()->deleteLater();
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

void IcmpPinger::finishLater(const PingResult& result)
{
    QTimer::singleShot(0, this, [this, result] { emit finished(result); });
}

}  // namespace bb
