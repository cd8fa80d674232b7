// The scanner's session: Scan Device, Start/Remove of the class 1 connection, Send.
#include "ethernetip/io/gristel_session.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QUdpSocket>

#include <chrono>

#include "ethernetip/core/cip_status.h"
#include "ethernetip/core/encap_requests.h"
#include "ethernetip/core/io_frames.h"
#include "common/core/ipv4_text.h"
#include "ethernetip/io/echo_probe.h"
#include "common/qt/qt_bytes.h"

#ifdef Q_OS_WIN
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace gristel {
namespace {

QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

// The millisecond tick count that makes the connection serial.
std::uint32_t tickCount()
{
    using namespace std::chrono;
    return std::uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

GristelSession::GristelSession(QObject* parent) : QObject(parent)
{
    m_timer2.setTimerType(Qt::PreciseTimer);
    connect(&m_timer2, &QTimer::timeout, this, &GristelSession::ioTick);
}

GristelSession::~GristelSession() = default;

QString GristelSession::deviceAddress() const
{
    return q(m_settings.deviceAddress);
}

void GristelSession::both(const QString& line)
{
    emit stateLine(line);
    emit statePanel(line);
}

void GristelSession::setMenus(bool scan, bool settings, bool start)
{
    m_menus = {scan, settings, start};
    emit menusChanged();
}

void GristelSession::applySettings()
{
    m_multicast = Get_MulticastIP(bb::IpToLong(m_settings.deviceAddress));
    if (auto shape = ShapeFromSettings(m_settings))
        m_shape = *shape;
}

void GristelSession::pause(int ms)
{
    if (ms <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool GristelSession::awaitReply()
{
    if (!m_replyFlag) {
        QEventLoop loop;
        QTimer timeout;
        timeout.setSingleShot(true);
        connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
        // Every wait listens: a reply that ends a nested wait ends the outer one too,
        // as they share the one reply flag.
        connect(this, &GristelSession::replyArrived, &loop, &QEventLoop::quit);
        timeout.start(m_timing.replyWaitMs);
        loop.exec();
    }
    if (!m_replyFlag)
        emit message(QStringLiteral("Device not responding"));
    return m_replyFlag;
}

bool GristelSession::sendRequest(std::span<const std::uint8_t> request)
{
    m_replyFlag = false;
    if (m_tcpConnected && m_tcp)
        m_tcp->write(reinterpret_cast<const char*>(request.data()), qint64(request.size()));
    return awaitReply();
}

void GristelSession::onTcpReadable()
{
    const QByteArray data = m_tcp->readAll();
    m_assembler.feed(bb::byteSpan(data), [this](std::span<const std::uint8_t> reply) {
        m_rx = bb::toQByteArray(reply);
        m_replyFlag = true;
        emit replyArrived(QPrivateSignal());
    });
}

void GristelSession::onTcpClosed()
{
    m_tcpConnected = false;
    emit message(QStringLiteral("Connection closed"));
}

void GristelSession::closeTcp()
{
    if (!m_tcp)
        return;
    m_tcp->disconnect(this);
    m_tcp->abort();
    m_tcp->deleteLater();
    m_tcp = nullptr;
    m_tcpConnected = false;
    m_assembler.reset();
}

void GristelSession::registerSession()
{
    if (!sendRequest(BuildRegisterSession()))
        return;
    if (auto handle = SessionHandleFromReply(bb::byteSpan(m_rx)))
        m_sessionHandle = *handle;
    emit stateLine(QStringLiteral("Sessionhandle") + QString::number(m_sessionHandle));
}

void GristelSession::getAttrSingle(std::uint8_t cls, std::uint8_t instance, std::uint8_t attribute)
{
    sendRequest(BuildGetAttrSingle(m_sessionHandle, m_context, cls, instance, attribute));
}

void GristelSession::scanDevice()
{
    if (m_busy)
        return;
    m_busy = true;
    const auto done = qScopeGuard([this] { m_busy = false; });

    setMenus(m_menus.scan, m_menus.settings, false);
    both(q(m_texts.scanning));
    QCoreApplication::processEvents();
    if (m_tcpConnected) {
        closeTcp();
        pause(m_timing.rescanPauseMs);
    } else {
        closeTcp();
    }

    const std::uint32_t device = bb::IpToLong(m_settings.deviceAddress);
    if (!bb::SameNetwork24(bb::IpToLong(m_ownAddress.toStdString()), device)) {
        emit message(QStringLiteral("Networkaddr does not match DeviceAddress"));
        return;
    }
    const QString address = q(bb::LongToIp(device));
    const EchoResult echo = EchoWait(address, m_timing.pingTimeoutMs);
    if (echo.socketFailed)
        emit message(QStringLiteral("Invalid Handle"));
    if (!echo.answered) {
        both(q(m_texts.errorScanning));
        return;
    }

    m_tcp = new QTcpSocket(this);
    {
        QEventLoop loop;
        QTimer timeout;
        timeout.setSingleShot(true);
        connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
        connect(m_tcp, &QTcpSocket::connected, &loop, &QEventLoop::quit);
        connect(m_tcp, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
        m_tcp->connectToHost(QHostAddress(address), kEnipTcpPort);
        timeout.start(m_timing.connectTimeoutMs);
        loop.exec();
    }
    if (!m_tcp)
        return;  // the window closed while the connect was pending
    if (m_tcp->state() != QAbstractSocket::ConnectedState) {
        const QString reason = m_tcp->error() == QAbstractSocket::UnknownSocketError
                                   ? QStringLiteral("Connection timed out")
                                   : m_tcp->errorString();
        closeTcp();
        emit message(QStringLiteral("Error connecting to adress:") + address + QStringLiteral("  on Portnumber 44818"));
        emit errorRaised(reason);
        return;
    }
    connect(m_tcp, &QTcpSocket::readyRead, this, &GristelSession::onTcpReadable);
    connect(m_tcp, &QTcpSocket::disconnected, this, &GristelSession::onTcpClosed);
    m_tcpConnected = true;

    registerSession();
    static constexpr std::uint8_t kAttributes[4] = {1, 2, 3, 7};
    for (std::uint8_t i = 0; i < 4; ++i) {
        m_context = i;
        getAttrSingle(1, 1, kAttributes[i]);
    }
    emit stateLine(QString::fromLatin1(QByteArray::fromStdString(ProductNameFromReply(bb::byteSpan(m_rx)))));

    if (m_sessionHandle == 0xFFFFFFFFu) {
        both(q(m_texts.errorScanning));
        return;
    }
    both(q(m_texts.deviceFound) + ' ' + q(m_settings.deviceAddress));
    setMenus(m_menus.scan, m_menus.settings, true);
}

void GristelSession::forwardOpen()
{
    ForwardOpenParams p;
    p.session = m_sessionHandle;
    p.context = m_context;
    p.connectionSerial = m_io.connectionSerial();
    p.rpiMs = std::uint32_t(m_shape.rpiMs);
    p.otSize = m_shape.otSize;
    p.ttSize = m_shape.ttSize;
    p.otPoint = m_shape.otPoint;
    p.toPoint = m_shape.toPoint;
    p.configPoint = m_shape.configPoint;
    m_deviceOtId.reset();
    if (!sendRequest(BuildForwardOpen(p)))
        return;
    if (const auto ids = ForwardOpenReplyIds(bb::byteSpan(m_rx)))
        m_deviceOtId = ids->otId;
    const auto reply = ParseCipReply(bb::byteSpan(m_rx));
    if (!reply) {
        emit stateLine(QStringLiteral("Forwardopen Error : ") + QStringLiteral("reply without CIP status"));
    } else if (reply->generalStatus != 0) {
        emit stateLine(QStringLiteral("Forwardopen Error : ") + QString::number(reply->generalStatus));
        emit stateLine(q(ForwardOpenErrorExplanation(reply->generalStatus, reply->extendedStatus, reply->secondStatus)));
    }
    m_multicast = ForwardOpenMulticast(bb::byteSpan(m_rx));
}

void GristelSession::forwardClose()
{
    ForwardCloseParams p;
    p.session = m_sessionHandle;
    p.context = m_context;
    p.connectionSerial = m_io.connectionSerial();
    if (!sendRequest(BuildForwardClose(p)))
        return;
    const auto reply = ParseCipReply(bb::byteSpan(m_rx));
    if (reply && reply->generalStatus != 0)
        emit stateLine(QStringLiteral("Forwardclose Error : ") + QString::number(reply->generalStatus));
}

void GristelSession::startIo()
{
    if (m_busy || m_io.state() != IoConnection::kIdle)
        return;
    m_busy = true;
    const auto done = qScopeGuard([this] { m_busy = false; });

    // A field that is no number ends Start before anything is opened.
    const auto shape = ShapeFromSettings(m_settings);
    if (!shape) {
        emit errorRaised(QStringLiteral("A connection setting is not a valid integer value"));
        return;
    }
    const std::uint32_t serial = tickCount();
    setMenus(false, false, false);
    emit stateLine(q(m_texts.connectionStart));

    delete m_udp;
    m_udp = new QUdpSocket(this);
    if (!m_udp->bind(QHostAddress::AnyIPv4, kEnipUdpPort, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        const QString reason = m_udp->errorString();
        delete m_udp;
        m_udp = nullptr;
        emit message(QStringLiteral("Error Binding on Port2222"));
        emit errorRaised(reason);
        return;
    }

    m_shape = *shape;
    m_io.prepare(serial, m_shape.otSize, m_shape.ttSize);
    ++m_context;

    forwardOpen();
    // The wait for the reply lets events through: a Remove or the window's end in the
    // meantime has closed the UDP socket, and this Start is over.
    if (!m_udp)
        return;
    if (m_multicast == 0)
        return;

    ip_mreq mreq{};
    mreq.imr_multiaddr.s_addr = htonl(m_multicast);
    mreq.imr_interface.s_addr = htonl(bb::IpToLong(m_ownAddress.toStdString()));
    if (::setsockopt(int(m_udp->socketDescriptor()), IPPROTO_IP, IP_ADD_MEMBERSHIP,
                     reinterpret_cast<const char*>(&mreq), sizeof mreq) != 0)
        emit message(QStringLiteral("SockOpt-Error"));
    connect(m_udp, &QUdpSocket::readyRead, this, &GristelSession::onUdpReadable);

    m_io.opened(m_deviceOtId);
    emit ioStateChanged(m_io.state());
    emit statePanel(q(m_texts.connecting));
    m_timer2.start(m_shape.rpiMs);
}

void GristelSession::ioTick()
{
    const IoConnection::Tick t = m_io.tick();
    if (t.frame.empty())
        return;
    const qint64 sent = m_udp ? m_udp->writeDatagram(reinterpret_cast<const char*>(t.frame.data()),
                                                      qint64(t.frame.size()),
                                                      QHostAddress(bb::IpToLong(m_settings.deviceAddress)), kEnipUdpPort)
                              : -1;
    if (sent < 0)
        emit stateLine(QStringLiteral("UDP-Sendefehler"));
    else
        emit outputFrameSent(bb::toQByteArray(t.frame));
    if (t.watchdogExpired)
        stopIo();
}

void GristelSession::onUdpReadable()
{
    char buf[kMaxInputDatagram];
    while (m_udp && m_udp->hasPendingDatagrams()) {
        const qint64 n = m_udp->readDatagram(buf, sizeof buf);
        if (n < 0) {
            emit errorRaised(m_udp->errorString());
            return;
        }
        const IoConnection::Input in = m_io.onDatagram({reinterpret_cast<const std::uint8_t*>(buf), std::size_t(n)});
        if (in.connectedNow) {
            both(q(m_texts.connectedTo) + ' ' + q(m_settings.deviceAddress));
            emit ioStateChanged(m_io.state());
        }
        if (in.newData) {
            const auto entry = m_io.inputEntry();
            emit inputTelegram(bb::toQByteArray(entry));
        }
    }
}

void GristelSession::stopIo()
{
    setMenus(true, true, true);
    m_timer2.stop();
    emit stateLine(q(m_texts.connectionStop));
    emit statePanel(q(m_texts.disconnected));
    if (m_io.state() != IoConnection::kIdle) {
        ++m_context;
        forwardClose();
        m_io.stop();
        emit ioStateChanged(m_io.state());
    }
    if (m_udp) {
        m_udp->close();
        m_udp->deleteLater();
        m_udp = nullptr;
    }
}

bool GristelSession::sendOutput(const QByteArray& bytes)
{
    if (m_io.state() != IoConnection::kReceiving) {
        for (const std::string& line : SendHintLines(m_tcpConnected && m_sessionHandle != 0xFFFFFFFFu))
            emit stateLine(q(line));
        emit showStateWindow(400);
        return false;
    }
    m_io.setOutput(bb::byteSpan(bytes));
    return true;
}

void GristelSession::shutdown()
{
    if (m_io.state() == IoConnection::kReceiving) {
        stopIo();
        emit message(q(m_texts.connectionStop));
    }
    const bool linkUp = m_tcpConnected;
    closeTcp();
    // A link the device already closed has nothing left to close.
    if (linkUp) {
        emit stateLine(QStringLiteral("TCP-Connection closed"));
        QCoreApplication::processEvents();
        pause(m_timing.closePauseMs);
    }
}

}  // namespace gristel
