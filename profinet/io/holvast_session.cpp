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
      m_driver({.nextDeadline = [this] { return bb::Earliest({m_engine.nextDeadline(), m_procedure.nextDeadline()}); },
                .onTime =
                    [this](bb::Millis now) {
                        m_engine.onTime(now);
                        m_procedure.onTime(now);
                    },
                .drain =
                    [this] {
                        m_procedure.absorb(bb::EngineDriver::now());
                        while (std::optional<HolvastEvent> e = m_procedure.takeEvent())
                            show(*e);
                    }},
               this)
{
    m_sockets = new RpcSockets(
        [this](RpcSocket s, bb::ByteSpan d, std::uint32_t ip, std::uint16_t port) {
            m_engine.onDatagram(s, d, ip, port, Now());
            settleLater();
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
    settleLater();
}

void HolvastSession::settleLater()
{
    if (m_settlePosted)
        return;
    m_settlePosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_settlePosted = false;
            m_driver.settle();
        },
        Qt::QueuedConnection);
}

void HolvastSession::show(const HolvastEvent& e)
{
    using K = HolvastEvent::Kind;
    switch (e.kind) {
    case K::StateLine: emit stateLine(q(e.text)); break;
    case K::ShowState: emit showStateWindow(); break;
    case K::StatePanel: emit statePanel(q(e.text)); break;
    case K::DiagLine: emit diagLine(q(e.text)); break;
    case K::Message: emit message(q(e.text)); break;
    case K::DeviceFound: emit deviceFound(e.code, q(e.text)); break;
    case K::ScanEnded: emit scanEnded(e.code); break;
    case K::DcpDone: emit dcpDone(e.code, e.result, e.setResult); break;
    case K::StartBegun: emit startBegun(); break;
    case K::StartEnded: emit startEnded(e.ok); break;
    case K::Stopped: emit stopped(); break;
    case K::FirstInput: emit firstInput(); break;
    case K::Input: emit inputTelegram(bb::toQByteArray(e.bytes)); break;
    case K::DeviceTimedOut: emit deviceTimedOut(); break;
    case K::SendRefused: emit sendRefused(); break;
    case K::ScanDone: emit scanDone(e.code, e.result); break;
    case K::StationShown: emit stationShown(e.code); break;
    case K::ScanLabel: emit scanLabel(q(e.text)); break;
    case K::ScanLabelDot: emit scanLabelDot(); break;
    case K::DialogWait: emit dialogWait(e.code); break;
    case K::BusyWait: emit busyWait(e.ok); break;
    case K::SetAllowed: emit setAllowed(e.ok); break;
    case K::StartAllowed: emit startAllowedChanged(e.ok); break;
    case K::FactoryResetAllowed: emit factoryResetAllowed(); break;
    case K::StationNamePanel: emit stationNamePanel(q(e.text)); break;
    case K::ScanClosed: emit scanClosed(); break;
    case K::SetEnded: emit setEnded(e.ok); break;
    case K::StartTimedOut: emit startTimedOut(); break;
    case K::Im0: emit im0Read(e.ok, q(e.text)); break;
    }
}

// ---- settings and commands ------------------------------------------------------

void HolvastSession::setTexts(const OperatorTexts& t)
{
    m_texts = t;
    m_engine.setTexts(t);
    m_procedure.setTexts(t);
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
    CommissioningTiming all = m_procedure.timing();
    all.controller = t;
    m_procedure.setTiming(all);
}

void HolvastSession::setTiming(const CommissioningTiming& t)
{
    m_procedure.setTiming(t);
}

void HolvastSession::setCommissioningOptions(const CommissioningOptions& o)
{
    m_procedure.setOptions(o);
}

void HolvastSession::setDiagnosticMode(bool on)
{
    m_engine.setDiagnosticMode(on);
}

Commissioning::ScanStart HolvastSession::scan()
{
    return m_driver.call([this](bb::Millis now) { return m_procedure.scan(now); });
}

void HolvastSession::selectStation(int row)
{
    m_driver.call([&](bb::Millis now) { m_procedure.selectStation(row, now); });
}

void HolvastSession::setWanted(const QString& name, const QString& ipText)
{
    m_driver.call([&](bb::Millis now) { m_procedure.setWanted(name.toStdString(), ipText.toStdString(), now); });
}

bool HolvastSession::setStationToWanted(std::uint32_t mask)
{
    return m_driver.call([&](bb::Millis now) { return m_procedure.setToWanted(mask, now); });
}

bool HolvastSession::setStation(const SetPlan& plan)
{
    return m_driver.call([&](bb::Millis now) { return m_procedure.set(plan, now); });
}

bool HolvastSession::signal()
{
    return m_driver.call([this](bb::Millis now) { return m_procedure.signal(now); });
}

void HolvastSession::closeScan()
{
    m_driver.call([this](bb::Millis now) { m_procedure.closeScan(now); });
}

void HolvastSession::factoryReset()
{
    m_driver.call([this](bb::Millis now) { m_procedure.factoryReset(now); });
}

bool HolvastSession::startConnection(std::optional<int> limitMs)
{
    return m_driver.call([&](bb::Millis now) {
        return m_procedure.start(now, limitMs ? std::optional<bb::Millis>(bb::Millis(*limitMs)) : std::nullopt);
    });
}

void HolvastSession::stopConnection()
{
    m_driver.call([this](bb::Millis now) { m_engine.stopConnection(now); });
}

bool HolvastSession::sendOutput(const QByteArray& bytes)
{
    return m_driver.call([&](bb::Millis) { return m_engine.sendOutput(bb::byteSpan(bytes)); });
}

bool HolvastSession::readIm0()
{
    return m_driver.call([&](bb::Millis now) { return m_engine.readIm0(now); });
}

bool HolvastSession::sendAllowed(int evaluationCode, qsizetype length) const
{
    return evaluationCode == 0 && length == qsizetype(m_engine.settings().outputLength);
}

QString HolvastSession::dataLengthText(int evaluationCode, qsizetype length) const
{
    if (sendAllowed(evaluationCode, length))
        return q(m_texts.hint04);
    return q(m_texts.hint05) + QStringLiteral(" (%1<>%2)").arg(length).arg(m_engine.settings().outputLength);
}

// ---- state -------------------------------------------------------------------------

std::uint8_t HolvastSession::connectionState() const { return m_engine.connectionState(); }
bool HolvastSession::starting() const { return m_engine.starting(); }
bool HolvastSession::autoRestart() const { return m_engine.autoRestart(); }
std::size_t HolvastSession::deviceCount() const { return m_engine.deviceCount(); }
Mac HolvastSession::ownMac() const { return m_engine.ownMac(); }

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
