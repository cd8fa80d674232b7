// The scanner's transport around ScannerEngine.
#include "ethernetip/io/gristel_session.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include "common/io/icmp_pinger.h"
#include "common/io/multicast.h"
#include "common/io/socket_drops.h"
#include "common/qt/qt_bytes.h"
#include "ethernetip/core/encap_requests.h"
#include "ethernetip/core/io_frames.h"
#include "ethernetip/core/send_rule.h"

namespace gristel {
namespace {

QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

}  // namespace

GristelSession::GristelSession(QObject* parent)
    : QObject(parent),
      m_driver({.nextDeadline = [this] { return m_engine.nextDeadline(); },
                .onTime = [this](bb::Millis now) { m_engine.onTime(now); },
                .drain = [this] { drain(); }})
{
}

GristelSession::~GristelSession()
{
    // The sockets are children; nothing may reach the engine while they go.
    if (m_tcp)
        m_tcp->disconnect(this);
    if (m_udp)
        m_udp->disconnect(this);
    if (m_pinger)
        m_pinger->disconnect(this);
}

void GristelSession::drain()
{
    using K = ScannerEvent::Kind;
    // A slot may call into the session again; its own call drains the same queue
    // in the same order.
    while (auto e = m_engine.takeEvent()) {
        switch (e->kind) {
        case K::StateLine: emit stateLine(q(e->text)); break;
        case K::StatePanel: emit statePanel(q(e->text)); break;
        case K::Message: emit message(q(e->text)); break;
        case K::Error: emit errorRaised(q(e->text)); break;
        case K::ScanStarted: emit scanStarted(); break;
        case K::ScanEnded: emit scanFinished(e->ok); break;
        case K::StartBegun: emit connectionStarting(); break;
        case K::StartEnded: emit connectionStartFinished(e->ok); break;
        case K::ConnectionRemoved: emit connectionRemoved(); break;
        case K::IoStateChanged: emit ioStateChanged(e->ioState); break;
        case K::Input: emit inputTelegram(bb::toQByteArray(e->bytes)); break;
        case K::OutputSent: emit outputFrameSent(bb::toQByteArray(e->bytes)); break;
        case K::SendRefused: emit sendRefused(); break;
        case K::ShutdownDone: emit shutdownFinished(); break;
        case K::IdentityDiffers: emit identityDiffers(q(e->text)); break;
        }
    }
}

void GristelSession::scanDevice()
{
    m_driver.call([this](bb::Millis now) { m_engine.scanDevice(now); });
}

void GristelSession::startIo()
{
    m_driver.call([this](bb::Millis now) { m_engine.startIo(now); });
}

void GristelSession::stopIo()
{
    m_driver.call([this](bb::Millis now) { m_engine.stopIo(now); });
}

bool GristelSession::sendOutput(const QByteArray& bytes)
{
    return m_driver.call([&](bb::Millis) { return m_engine.sendOutput(bb::byteSpan(bytes)); });
}

bool GristelSession::sendAllowed(int evaluationCode, std::size_t length) const
{
    return SendAllowed(evaluationCode, length, m_engine.otSize());
}

QString GristelSession::dataLengthText(int evaluationCode, std::size_t length) const
{
    return q(DataLengthText(evaluationCode, length, m_engine.otSize()));
}

void GristelSession::shutdown()
{
    m_driver.call([this](bb::Millis now) { m_engine.shutdown(now); });
}

// ---- ScannerPort ----------------------------------------------------------------

bool GristelSession::sendFrame(bb::ByteSpan request)
{
    if (!m_tcp)
        return false;
    m_tcp->write(reinterpret_cast<const char*>(request.data()), qint64(request.size()));
    // Out now: a close right after the reply wait must not find it still buffered.
    m_tcp->flush();
    return true;
}

void GristelSession::startEcho(std::uint32_t address, int timeoutMs)
{
    // A fresh pinger per scan: one still waiting for an abandoned scan answers nobody.
    if (m_pinger) {
        m_pinger->disconnect(this);
        m_pinger->deleteLater();
    }
    m_pinger = new bb::IcmpPinger(this);
    connect(m_pinger, &bb::IcmpPinger::finished, this, [this](const bb::PingResult& r) {
        m_driver.call([&](bb::Millis now) { m_engine.onEchoResult(r.ok, !r.ok && !r.error.isEmpty(), now); });
    });
    m_pinger->ping(QHostAddress(address).toString(), bb::IcmpPinger::standardPayload(), timeoutMs);
}

void GristelSession::connectTcp(std::uint32_t address, std::uint16_t port)
{
    closeTcp();
    m_tcp = new QTcpSocket(this);
    connect(m_tcp, &QTcpSocket::connected, this, [this] {
        m_tcpLinked = true;
        connect(m_tcp, &QTcpSocket::readyRead, this, [this] {
            const QByteArray data = m_tcp->readAll();
            m_driver.call([&](bb::Millis now) { m_engine.onReceive(bb::byteSpan(data), now); });
        });
        connect(m_tcp, &QTcpSocket::disconnected, this,
                [this] { m_driver.call([this](bb::Millis now) { m_engine.onTcpClosed(now); }); });
        m_driver.call([this](bb::Millis now) { m_engine.onTcpConnected(now); });
    });
    connect(m_tcp, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (m_tcpLinked)
            return;  // a linked socket's end comes as disconnected
        const QString reason =
            error == QAbstractSocket::UnknownSocketError ? QStringLiteral("Connection timed out") : m_tcp->errorString();
        m_driver.call([&](bb::Millis now) { m_engine.onTcpConnectFailed(reason.toStdString(), now); });
    });
    m_tcp->connectToHost(QHostAddress(address), port);
}

void GristelSession::closeTcp()
{
    if (!m_tcp)
        return;
    m_tcp->disconnect(this);
    m_tcp->abort();
    m_tcp->deleteLater();
    m_tcp = nullptr;
    m_tcpLinked = false;
}

namespace {

// 0 where the system does not tell it.
std::uint32_t udpDropCount(qintptr fd)
{
    return bb::SocketDropCount(fd).value_or(0);
}

}  // namespace

std::optional<std::string> GristelSession::openUdp()
{
    closeUdp();
    m_udp = new QUdpSocket(this);
    if (!m_udp->bind(QHostAddress::AnyIPv4, kEnipUdpPort, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        const QString reason = m_udp->errorString();
        delete m_udp;
        m_udp = nullptr;
        return reason.toStdString();
    }
    if (!m_dropLine) {
        m_dropLine = new QTimer(this);
        m_dropLine->setSingleShot(true);
        m_dropLine->setInterval(kDropLineMs);
        connect(m_dropLine, &QTimer::timeout, this, [this] {
            m_droppedTold = m_droppedBySystem;
            emit stateLine(QStringLiteral("%1 datagrams dropped by the system").arg(m_droppedBySystem));
        });
    }
    // A large buffer, so a burst of inputs waits in the kernel instead of being
    // dropped there; what the system grants may be less.
    m_udp->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, m_udpBufferRequest);
    m_udpBufferGranted = m_udp->socketOption(QAbstractSocket::ReceiveBufferSizeSocketOption).toInt();
    m_kernelDrops = udpDropCount(m_udp->socketDescriptor());
    m_droppedBySystem = 0;
    m_droppedTold = 0;
    // Read from the moment the socket is bound: Qt stops notifying a UDP socket
    // after a ready-read that nobody reads.
    connect(m_udp, &QUdpSocket::readyRead, this, &GristelSession::onUdpReadable);
    return std::nullopt;
}

bool GristelSession::joinGroup(std::uint32_t group, std::uint32_t ownAddress)
{
    return m_udp && bb::JoinMulticastGroup(*m_udp, group, ownAddress);
}

bool GristelSession::sendOutput(bb::ByteSpan frame, std::uint32_t device)
{
    if (!m_udp)
        return false;
    return m_udp->writeDatagram(reinterpret_cast<const char*>(frame.data()), qint64(frame.size()), QHostAddress(device),
                                kEnipUdpPort) >= 0;
}

void GristelSession::closeUdp()
{
    if (!m_udp)
        return;
    m_udp->disconnect(this);
    m_udp->close();
    m_udp->deleteLater();
    m_udp = nullptr;
}

void GristelSession::onUdpReadable()
{
    char buf[kMaxInputDatagram];
    while (m_udp && m_udp->hasPendingDatagrams()) {
        QHostAddress sender;
        const qint64 n = m_udp->readDatagram(buf, sizeof buf, &sender);
        if (n < 0) {
            emit errorRaised(m_udp->errorString());
            return;
        }
        m_driver.call([&](bb::Millis now) {
            m_engine.onDatagram({reinterpret_cast<const std::uint8_t*>(buf), std::size_t(n)}, sender.toIPv4Address(), now);
        });
    }
    countUdpDrops();
}

// Every waiting datagram has been taken: what the kernel had to drop meanwhile is
// its socket's drop counter (32 bits, wrapping; the difference still counts right).
void GristelSession::countUdpDrops()
{
    if (!m_udp)
        return;
    const std::uint32_t now = udpDropCount(m_udp->socketDescriptor());
    m_droppedBySystem += now - m_kernelDrops;
    m_kernelDrops = now;
    if (m_droppedBySystem == m_droppedTold || m_dropLine->isActive())
        return;
    m_dropLine->start();
}

}  // namespace gristel
