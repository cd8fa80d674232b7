// Holvast's transport around ControllerEngine.
#include "profinet/io/holvast_session.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSocketNotifier>

#include "common/core/xstrings.h"
#include "common/qt/qt_bytes.h"
#include "profinet/io/rpc_sockets.h"

namespace holvast {

namespace {

QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

bb::Millis Now()
{
    return bb::DeadlineTimer::now();
}

// The diagnostic dump of a received frame: its first 100 bytes, two upper-case
// digits and a space each.
QString DumpLine(bb::ByteSpan frame)
{
    return q(bb::BytesToHex(frame.first(std::min<std::size_t>(frame.size(), 100))));
}

}  // namespace

HolvastSession::HolvastSession(QObject* parent)
    : QObject(parent),
      m_deadline([this] { return m_engine.nextDeadline(); },
                 [this](bb::Millis now) {
                     m_engine.onTime(now);
                     pump();
                 })
{
    m_sockets = new RpcSockets(
        [this](RpcSocket s, bb::ByteSpan d, std::uint32_t ip, std::uint16_t port) {
            m_engine.onDatagram(s, d, ip, port, Now());
            // Later, not here: a slot that stops the connection closes these sockets.
            postPump();
        },
        this);
}

HolvastSession::~HolvastSession()
{
    // The notifier before the handle whose descriptor it watches.
    delete m_frameNotifier;
    m_frameNotifier = nullptr;
    m_raw.close();
}

std::vector<PcapAdapter> HolvastSession::adapters(QString* error)
{
    std::string e;
    auto list = RawEthernet::listAdapters(&e);
    if (error)
        *error = q(e);
    return list;
}

std::optional<QString> HolvastSession::openAdapter(const QString& name)
{
    delete m_frameNotifier;
    m_frameNotifier = nullptr;
    if (auto error = m_raw.open(name.toStdString(), QCoreApplication::applicationFilePath().toStdString()))
        return q(*error);
    m_engine.setOwnMac(m_raw.ownMac());
    m_frameNotifier = new QSocketNotifier(m_raw.selectableDescriptor(), QSocketNotifier::Read, this);
    connect(m_frameNotifier, &QSocketNotifier::activated, this, &HolvastSession::framesArrived);
    return std::nullopt;
}

void HolvastSession::framesArrived()
{
    m_batch.clear();
    m_raw.collect(m_batch);
    if (m_batch.size() == 0)
        return;
    const bb::Millis now = Now();
    for (std::size_t i = 0; i < m_batch.size(); ++i)
        m_engine.onFrame(m_batch.frame(i), now);
    if (m_engine.diagnosticMode()) {
        for (std::size_t i = 0; i < m_batch.size(); ++i) {
            emit diagLine(QStringLiteral(" Received:   "));
            emit diagLine(DumpLine(m_batch.frame(i)));
        }
    }
    // Later, not here: a slot may reopen the adapter and with it this notifier.
    postPump();
}

void HolvastSession::postPump()
{
    if (m_pumpPosted)
        return;
    m_pumpPosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_pumpPosted = false;
            pump();
        },
        Qt::QueuedConnection);
}

void HolvastSession::pump()
{
    using K = HolvastEvent::Kind;
    // A slot may call into the session again; its own pump takes the rest in order.
    for (;;) {
        std::optional<HolvastEvent> e = m_engine.takeEvent();
        if (!e)
            break;
        switch (e->kind) {
        case K::StateLine: emit stateLine(q(e->text)); break;
        case K::ShowState: emit showStateWindow(); break;
        case K::StatePanel: emit statePanel(q(e->text)); break;
        case K::DiagLine: emit diagLine(q(e->text)); break;
        case K::Message: emit message(q(e->text)); break;
        case K::DeviceFound: emit deviceFound(e->code, q(e->text)); break;
        case K::ScanEnded: emit scanEnded(e->code); break;
        case K::DcpDone: emit dcpDone(e->code, e->result, e->setResult); break;
        case K::StartBegun: emit startBegun(); break;
        case K::StartEnded: emit startEnded(e->ok); break;
        case K::Stopped: emit stopped(); break;
        case K::FirstInput: emit firstInput(); break;
        case K::Input: emit inputTelegram(bb::toQByteArray(e->bytes)); break;
        case K::DeviceTimedOut: emit deviceTimedOut(); break;
        case K::SendRefused: emit sendRefused(); break;
        }
    }
    m_deadline.rearm();
}

// ---- settings and commands ------------------------------------------------------

void HolvastSession::setTexts(const OperatorTexts& t)
{
    m_engine.setTexts(t);
}

void HolvastSession::setSettings(const ControllerSettings& s)
{
    m_engine.setSettings(s);
}

ControllerSettings HolvastSession::settings() const
{
    return m_engine.settings();
}

void HolvastSession::setTiming(const ControllerTiming& t)
{
    m_engine.setTiming(t);
}

void HolvastSession::setDiagnosticMode(bool on)
{
    m_engine.setDiagnosticMode(on);
}

#define HOLVAST_COMMAND(call)     \
    const bool taken = m_engine.call; \
    pump();                       \
    return taken

bool HolvastSession::scan() { HOLVAST_COMMAND(scan(Now())); }
bool HolvastSession::identifyAll() { HOLVAST_COMMAND(identifyAll(Now())); }
bool HolvastSession::setName(const QString& name) { HOLVAST_COMMAND(setName(name.toStdString(), Now())); }
bool HolvastSession::setIp(std::uint32_t ip, std::uint32_t mask, std::uint32_t gw) { HOLVAST_COMMAND(setIp(ip, mask, gw, Now())); }
bool HolvastSession::signal() { HOLVAST_COMMAND(signal(Now())); }
bool HolvastSession::factoryReset() { HOLVAST_COMMAND(factoryReset(Now())); }
bool HolvastSession::startConnection() { HOLVAST_COMMAND(startConnection(Now())); }
bool HolvastSession::sendOutput(const QByteArray& bytes) { HOLVAST_COMMAND(sendOutput(bb::byteSpan(bytes))); }

#undef HOLVAST_COMMAND

void HolvastSession::selectDevice(const Mac& mac)
{
    m_engine.selectDevice(mac);
}

void HolvastSession::stopConnection()
{
    m_engine.stopConnection(Now());
    pump();
}

// ---- state -------------------------------------------------------------------------

std::uint8_t HolvastSession::connectionState() const { return m_engine.connectionState(); }
bool HolvastSession::starting() const { return m_engine.starting(); }
bool HolvastSession::dcpBusy() const { return m_engine.dcpBusy(); }
bool HolvastSession::autoRestart() const { return m_engine.autoRestart(); }
std::size_t HolvastSession::deviceCount() const { return m_engine.deviceCount(); }
Mac HolvastSession::ownMac() const { return m_engine.ownMac(); }
Mac HolvastSession::selectedDeviceMac() const { return m_engine.selectedDeviceMac(); }
std::int32_t HolvastSession::setResult() const { return m_engine.setResult(); }
std::uint16_t HolvastSession::sessionKey() const { return m_engine.sessionKey(); }

DeviceRow HolvastSession::device(std::size_t row) const
{
    return row < kDeviceTableRows ? m_engine.device(row) : DeviceRow{};
}

QByteArray HolvastSession::inputImage() const
{
    return bb::toQByteArray(m_engine.inputImage());
}

// ---- ControllerPort -----------------------------------------------------------------

bool HolvastSession::sendFrame(bb::ByteSpan frame)
{
    return m_raw.sendEthernetFrame(frame);
}

std::optional<std::string> HolvastSession::openRpcSockets()
{
    return m_sockets->open();
}

bool HolvastSession::bindClientSocket()
{
    return m_sockets->bindClient();
}

bool HolvastSession::sendDatagram(RpcSocket from, bb::ByteSpan datagram, std::uint32_t ip, std::uint16_t port)
{
    return m_sockets->send(from, datagram, ip, port);
}

void HolvastSession::closeRpcSockets()
{
    m_sockets->close();
}

}  // namespace holvast
