#include "ethernet/io/vanmir_session.h"

#include "ethernet/io/posix_socket.h"
#include "common/io/socket_drops.h"
#include "common/qt/qt_bytes.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace vanmir {

void VanmirSession::Relay::logLine(const std::string& line) { emit session.logLine(QString::fromStdString(line)); }
void VanmirSession::Relay::connectedChanged(bool c) { emit session.connectedChanged(c); }
void VanmirSession::Relay::startStopOutcome(StartStopOutcome o) { emit session.startStopOutcome(o); }

VanmirSession::VanmirSession(QObject* parent) : QObject(parent) {}

std::optional<bb::Millis> VanmirSession::nextDeadline() const
{
    std::optional<bb::Millis> next = m_connectGiveUp.at();
    for (const auto& [fd, channel] : m_channels)
        next = bb::Earliest({next, channel.acceptAgain.at()});
    return next;
}

void VanmirSession::onTime(bb::Millis now)
{
    for (auto& [fd, channel] : m_channels) {
        if (channel.acceptAgain.due(now)) {
            channel.acceptAgain.clear();
            if (channel.kind == Kind::Listener && channel.notifier)
                channel.notifier->setEnabled(true);
        }
    }
    if (m_connectGiveUp.due(now))
        onConnectDone(true);
}

VanmirSession::~VanmirSession() { shutdown(); }

void VanmirSession::raise(int err) { emit errorRaised(QString::fromStdString(io::SystemErrorText(err))); }

void VanmirSession::watch(int fd, Kind kind, int listener)
{
    const auto type = kind == Kind::Connecting ? QSocketNotifier::Write : QSocketNotifier::Read;
    Channel ch{kind, listener, std::make_unique<QSocketNotifier>(fd, type)};
    if (kind == Kind::Connecting)
        connect(ch.notifier.get(), &QSocketNotifier::activated, this, [this] { onConnectDone(false); });
    else
        connect(ch.notifier.get(), &QSocketNotifier::activated, this, [this, fd] { onReadable(fd); });
    m_channels[fd] = std::move(ch);
}

void VanmirSession::forget(int fd)
{
    auto it = m_channels.find(fd);
    if (it == m_channels.end())
        return;
    // The notifier may be the sender of the slot running now: disable it at once
    // and let the event loop delete it.
    for (auto* owner : {&it->second.notifier, &it->second.writer}) {
        if (QSocketNotifier* n = owner->release()) {
            n->setEnabled(false);
            n->deleteLater();
        }
    }
    m_channels.erase(it);
    if (fd == m_socket)
        m_socket = -1;
}

void VanmirSession::start(const EthernetSettings& settings)
{
    m_exchange.startBegun();
    abandonConnect();
    m_role = RoleOf(settings);
    int err = 0;
    const auto localPort = ParsePort(settings.Locale_Port);

    if (m_role == Role::TcpServer) {
        const int fd = localPort ? io::OpenTcpListener(*localPort, kListenBacklog, &err) : -1;
        if (fd < 0) {
            m_exchange.serverStartFailed();
            emit startFinished(false);
            return;
        }
        m_socket = fd;
        watch(fd, Kind::Listener);
        m_exchange.serverStarted();
        emit startFinished(true);
        return;
    }

    if (m_role == Role::Udp) {
        if (!localPort) {
            emit errorRaised(QString::fromStdString(PortError(settings.Locale_Port)));
            emit startFinished(false);
            return;
        }
        const int fd = io::OpenUdp(*localPort, &err);
        if (fd < 0) {
            raise(err);
            emit startFinished(false);
            return;
        }
        if (!io::SetBroadcast(fd, &err))
            emit errorRaised(QStringLiteral("Error Setsockopt"));
        // Neither is essential: without them datagrams are still received.
        m_udpBufferGranted = std::max(0, io::SetReceiveBuffer(fd, m_udpBufferRequest, &err));
        io::EnableDropCount(fd, &err);
        m_kernelDropCount = 0;
        m_droppedBySystem = 0;
        m_socket = fd;
        watch(fd, Kind::Datagram);
        m_exchange.udpStarted();
        emit startFinished(true);
        return;
    }

    const auto ip = ParseIpv4(settings.Remote_IP);
    const auto remotePort = ParsePort(settings.Remote_Port);
    bool inProgress = false;
    const int fd = (ip && remotePort) ? io::BeginTcpConnect(*ip, *remotePort, &inProgress, &err) : -1;
    if (fd < 0) {
        m_exchange.clientConnectFailed();
        emit startFinished(false);
        return;
    }
    m_connectFd = fd;
    watch(fd, Kind::Connecting);
    if (inProgress)
        m_driver.call([this](bb::Millis now) { m_connectGiveUp.arm(now + bb::Millis(m_connectTimeoutMs)); });
    else
        onConnectDone(false);
}

void VanmirSession::onConnectDone(bool timedOut)
{
    const int fd = m_connectFd;
    if (fd < 0)
        return;
    m_connectGiveUp.clear();
    m_driver.settle();
    m_connectFd = -1;
    forget(fd);
    const bool ok = !timedOut && io::PendingConnectError(fd) == 0;
    if (!ok) {
        int err = 0;
        io::CloseSocket(fd, &err);
        m_exchange.clientConnectFailed();
        emit startFinished(false);
        return;
    }
    m_socket = fd;
    watch(fd, Kind::Stream);
    m_exchange.clientConnected();
    emit startFinished(true);
}

void VanmirSession::abandonConnect()
{
    if (m_connectFd < 0)
        return;
    const int fd = m_connectFd;
    m_connectFd = -1;
    m_connectGiveUp.clear();
    m_driver.settle();
    forget(fd);
    int err = 0;
    io::CloseSocket(fd, &err);
}

void VanmirSession::onReadable(int fd)
{
    auto it = m_channels.find(fd);
    if (it == m_channels.end())
        return;
    switch (it->second.kind) {
    case Kind::Listener: onAccept(fd); break;
    case Kind::Stream: onStreamRead(fd); break;
    case Kind::Datagram: onDatagramRead(fd); break;
    case Kind::Connecting: break;
    }
}

void VanmirSession::onAccept(int listenFd)
{
    // Every connection waiting now is taken in this one event: with the small
    // backlog a burst of clients would otherwise overflow the queue and see its
    // SYNs dropped and retried seconds later. The bound keeps a stream of new
    // clients from holding the event loop.
    for (int taken = 0; taken < kMaxAcceptsPerEvent; ++taken) {
        std::uint32_t ip = 0;
        std::uint16_t port = 0;
        int err = 0;
        const int fd = io::AcceptClient(listenFd, &ip, &port, &err);
        if (fd < 0) {
            if (err == EAGAIN || err == EWOULDBLOCK)
                return;
            if (err == ECONNABORTED || err == EINTR)
                continue;  // that one is gone; others may still wait
            raise(err);
            // The waiting connection keeps the listener readable: without a pause a
            // lack of descriptors or memory would fail the accept once per turn of
            // the event loop. The listener tries again a little later.
            auto it = m_channels.find(listenFd);
            if (it != m_channels.end() && it->second.notifier) {
                it->second.notifier->setEnabled(false);
                m_driver.call([&](bb::Millis now) { it->second.acceptAgain.arm(now + bb::Millis(kAcceptRetryMs)); });
            }
            return;
        }
        watch(fd, Kind::Stream, listenFd);
        // Clients of a listener from an earlier Start share the one client table.
        const bool registered = m_exchange.accepted(fd, ip, port);
        emit clientAccepted(fd, registered);
        // A slot may have stopped the server (or the session) meanwhile.
        const auto it = m_channels.find(listenFd);
        if (it == m_channels.end() || it->second.kind != Kind::Listener)
            return;
    }
}

void VanmirSession::onStreamRead(int fd)
{
    std::size_t got = 0;
    int err = 0;
    switch (io::ReceiveChunk(fd, m_receiveBuffer.data(), m_receiveBuffer.size(), &got, &err)) {
    case io::ReadStatus::Data:
        emit received(bb::toQByteArray({m_receiveBuffer.data(), got}));
        break;
    case io::ReadStatus::EndOfStream:
        // The read of 0 bytes is shown, then the connection is closed.
        emit received(QByteArray());
        onPeerClosed(fd);
        break;
    case io::ReadStatus::WouldBlock: break;
    case io::ReadStatus::Error: raise(err); break;
    }
}

void VanmirSession::onDatagramRead(int fd)
{
    // Each datagram is its own receive and its own chunk. Every datagram waiting
    // is taken now, so the socket buffer is empty again after each read event; a
    // flood that keeps coming is taken in turns of kDrainBudgetMs, and the read
    // event comes again at once for the rest.
    QElapsedTimer budget;
    budget.start();
    std::uint32_t kernelCount = m_kernelDropCount;
    const auto reportDrops = qScopeGuard([&] { countDrops(kernelCount); });
    while (budget.elapsed() < kDrainBudgetMs) {
        std::size_t got = 0;
        std::size_t real = 0;
        int err = 0;
        switch (io::ReceiveDatagram(fd, m_receiveBuffer.data(), m_receiveBuffer.size(), &got, &real, &err,
                                    &kernelCount)) {
        case io::ReadStatus::Data:
            if (DatagramTooLong(real)) {
                raise(EMSGSIZE);
                return;
            }
            emit received(bb::toQByteArray({m_receiveBuffer.data(), got}));
            // A slot may have stopped the socket.
            if (!m_channels.contains(fd))
                return;
            break;
        case io::ReadStatus::Error: raise(err); return;
        case io::ReadStatus::WouldBlock:
            // Taken all: the drops since the last datagram queued count too (a
            // flood that ends in drops has no later datagram to carry them).
            if (const auto now = bb::SocketDropCount(fd))
                kernelCount = *now;
            return;
        case io::ReadStatus::EndOfStream: return;
        }
    }
}

// The kernel's counter is 32 bits and wraps; the difference still counts right.
void VanmirSession::countDrops(std::uint32_t kernelCount)
{
    const std::uint32_t more = kernelCount - m_kernelDropCount;
    m_kernelDropCount = kernelCount;
    if (more == 0)
        return;
    m_droppedBySystem += more;
    emit datagramsDropped(m_droppedBySystem);
}

void VanmirSession::onPeerClosed(int fd)
{
    m_exchange.closing(fd);
    forget(fd);
    int err = 0;
    if (!io::CloseSocket(fd, &err)) {
        raise(err);
        return;
    }
    m_exchange.socketClosed(fd);
    emit socketClosed(fd);
}

bool VanmirSession::send(const QByteArray& bytes, const QString& remoteIp, const QString& remotePort)
{
    if (!m_exchange.connected())
        return false;
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    const std::size_t size = std::min<std::size_t>(static_cast<std::size_t>(bytes.size()), kMaxSendLength);
    int err = 0;
    switch (m_role) {
    case Role::TcpClient:
        sendStream(m_socket, data, size);
        return true;
    case Role::TcpServer:
        for (int client : m_exchange.sendTargets())
            sendStream(client, data, size);
        return true;
    case Role::Udp: {
        const auto ip = ParseIpv4(remoteIp.toStdString());
        const auto port = ParsePort(remotePort.toStdString());
        if (!ip) {
            emit errorRaised(QStringLiteral("'%1' is not a valid IPv4 address").arg(remoteIp));
            return false;
        }
        if (!port) {
            emit errorRaised(QString::fromStdString(PortError(remotePort.toStdString())));
            return false;
        }
        if (io::SendDatagram(m_socket, data, size, *ip, *port, &err) < 0) {
            raise(err);
            return false;
        }
        return true;
    }
    }
    return false;
}

void VanmirSession::sendStream(int fd, const std::uint8_t* data, std::size_t size)
{
    // A telegram goes whole or not at all: a socket whose buffer is full refuses
    // it (the result is not looked at, as a refused send always was), but one the
    // kernel takes only in part is finished later, or the stream would carry a cut
    // telegram. While such a rest waits, the buffer is full and further telegrams
    // are refused.
    auto it = m_channels.find(fd);
    if (it == m_channels.end() || !it->second.unsent.isEmpty())
        return;
    int err = 0;
    const long n = io::SendBytes(fd, data, size, &err);
    if (n <= 0 || static_cast<std::size_t>(n) >= size)
        return;
    Channel& ch = it->second;
    ch.unsent = QByteArray(reinterpret_cast<const char*>(data) + n, static_cast<qsizetype>(size - n));
    if (!ch.writer) {
        ch.writer = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
        connect(ch.writer.get(), &QSocketNotifier::activated, this, [this, fd] { onWritable(fd); });
    }
    ch.writer->setEnabled(true);
}

void VanmirSession::onWritable(int fd)
{
    auto it = m_channels.find(fd);
    if (it == m_channels.end())
        return;
    Channel& ch = it->second;
    int err = 0;
    const long n = io::SendBytes(fd, reinterpret_cast<const std::uint8_t*>(ch.unsent.constData()),
                                 static_cast<std::size_t>(ch.unsent.size()), &err);
    if (n > 0)
        ch.unsent.remove(0, static_cast<qsizetype>(n));
    else if (n < 0 && !io::IsTransient(err))
        ch.unsent.clear();  // the connection broke; its close event follows
    if (ch.unsent.isEmpty() && ch.writer)
        ch.writer->setEnabled(false);
}

qsizetype VanmirSession::pendingSendBytes() const
{
    qsizetype n = 0;
    for (const auto& entry : m_channels)
        n += entry.second.unsent.size();
    return n;
}

void VanmirSession::stop()
{
    int err = 0;
    if (m_role == Role::TcpServer) {
        for (int client : m_exchange.clientsToClose()) {
            forget(client);
            if (!io::CloseSocket(client, &err)) {
                m_exchange.clientCloseFailed();
                raise(err);
                return;
            }
        }
        // Clients beyond the sixteenth belong to this server as well.
        std::vector<int> extra;
        for (const auto& [fd, ch] : m_channels)
            if (ch.kind == Kind::Stream && ch.listener == m_socket && m_socket >= 0)
                extra.push_back(fd);
        for (int fd : extra) {
            forget(fd);
            io::CloseSocket(fd, &err);
        }
        const int listener = m_socket;
        forget(listener);
        m_exchange.serverStopped(io::CloseSocket(listener, &err));
        return;
    }
    abandonConnect();
    const int fd = m_socket;
    forget(fd);
    // A socket already closed by the peer is gone (-1): closing it fails.
    m_exchange.socketStopped(m_role, io::CloseSocket(fd, &err));
}

void VanmirSession::shutdown()
{
    abandonConnect();
    std::vector<int> all;
    for (const auto& entry : m_channels)
        all.push_back(entry.first);
    for (int fd : all) {
        forget(fd);
        int err = 0;
        io::CloseSocket(fd, &err);
    }
    m_socket = -1;
}

std::uint16_t VanmirSession::boundPort() const { return m_socket >= 0 ? io::LocalPort(m_socket) : 0; }

}  // namespace vanmir
