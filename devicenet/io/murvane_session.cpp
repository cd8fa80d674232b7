#include "devicenet/io/murvane_session.h"

#include <QStringList>

#include <algorithm>

#include "common/core/port_text.h"
#include "common/io/port_names.h"
#include "common/io/serial_port.h"
#include "canlink/io/can_serial_link.h"

namespace murvane {

namespace {

QString qs(std::string_view s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

MurvaneSession::MurvaneSession(QObject* parent)
    : QObject(parent),
      m_link(new canlink::TRS_CAN(this)),
      m_driver({.nextDeadline = [this] { return m_master.nextDeadline(); },
                .onTime = [this](bb::Millis now) { m_master.onTime(now); },
                .drain = [this] { drain(); }},
               this)
{
    // The dialog's component: monitoring on, logging off, the default log options.
    // The master monitors the frames itself, with their descriptions.
    m_master.setMonitoring(true);
    m_master.setBaud(canlink::kLineBaud);

    connect(m_link, &canlink::TRS_CAN::OnReceive, this, [this](const TCANMessage& msg) {
        m_driver.call([&](bb::Millis now) { m_master.FrameReceived(msg, now); });
    });
    // The DeviceNet master does not raise a bad length byte: it narrates it and goes on.
    connect(m_link, &canlink::TRS_CAN::readCorrupted, this, [this](int badLength, int dropped) {
        m_driver.call([&](bb::Millis now) {
            m_master.linkDroppedBytes(static_cast<std::uint8_t>(badLength), 1 + static_cast<std::size_t>(dropped), now);
        });
    });
    connect(m_link, &canlink::TRS_CAN::errorRaised, this, &MurvaneSession::errorRaised);
    connect(m_link, &canlink::TRS_CAN::portLost, this, [this](const QString&) {
        // The master stops with the line: its cycle would only time out again and again.
        const QString device = m_device;
        stop();
        emit portLost(bb::portGoneText(device));
    });
}

MurvaneSession::~MurvaneSession()
{
    // No signal may reach a half-destroyed owner while the master says goodbye.
    disconnect(this, nullptr, nullptr, nullptr);
    m_link->disconnect(this);
    if (m_master.Initialized())
        m_master.Deinitialize();
    m_link->close();
    m_log.close();
}

void MurvaneSession::startDeviceNet(const QString& portText)
{
    stop();
    m_lines.reset();
    m_portText = portText;
    m_device.clear();
    const bb::PortChoice choice = bb::ParsePortText(portText.trimmed().toStdString());
    const QStringList platform = bb::PlatformPorts();
    int comNumber = 0;
    if (choice.kind == bb::PortChoice::ComNumber) {
        comNumber = choice.number;
        m_device = bb::ResolvePortDevice(choice, platform).value_or(QString());
    } else if (choice.kind == bb::PortChoice::DevicePath) {
        // A device path has no COM number: its place in the port list stands for one
        // (a pseudo-terminal, in no list, for COM1), and the path is said once.
        m_device = QString::fromStdString(choice.path);
        const qsizetype index = platform.indexOf(m_device);
        comNumber = index >= 0 && index < kMaxComNumber ? static_cast<int>(index) + 1 : 1;
        emit stateText(QStringLiteral("COM%1 is %2").arg(comNumber).arg(m_device));
    } else {
        const QString text = portText.trimmed();
        emit message(text.isEmpty() ? QString::fromLatin1(kNoComPortText)
                                    : QStringLiteral("%1: \"%2\" names no port").arg(kNoComPortText, text));
    }
    if (comNumber > kMaxComNumber)
        emit stateText(QStringLiteral("%1 is beyond COM%2").arg(portText.trimmed()).arg(kMaxComNumber));
    m_driver.call([&](bb::Millis now) {
        m_master.setComNumber(comNumber);
        initializeMaster(now);
        if (m_logWanted)
            m_master.setLogging(true);
    });
}

void MurvaneSession::initializeMaster(bb::Millis now)
{
    if (m_master.Initialize(now))
        m_master.portOpened(openPort(), now);
}

void MurvaneSession::stop()
{
    m_driver.call([&](bb::Millis) {
        if (m_master.Initialized())
            m_master.Deinitialize();
    });
}

void MurvaneSession::openSlave(int mac)
{
    if (m_master.slaves().contains(m_slave))
        m_driver.call([&](bb::Millis) { m_master.RemoveSlave(m_slave); });
    m_slave.Clear();
    m_slave.MACID = static_cast<std::uint8_t>(std::clamp(mac, 0, 63));
    m_slave.OpenRequest = true;
    m_slave.PollEnabled = true;
    m_slave.TimeoutCount = 0;
    m_slave.DupMacCount = 0;
    m_driver.call([&](bb::Millis) { m_master.AddSlave(m_slave); });
}

void MurvaneSession::reset(int mac)
{
    // ResetClick: unregister, stop, clear, new MAC ID, start on the same port, register.
    m_driver.call([&](bb::Millis) {
        m_master.RemoveSlave(m_slave);
        if (m_master.Initialized())
            m_master.Deinitialize();
    });
    m_slave.OpenRequest = false;
    m_slave.Clear();
    m_slave.MACID = static_cast<std::uint8_t>(std::clamp(mac, 0, 63));
    m_lines.reset();
    m_driver.call([&](bb::Millis now) {
        initializeMaster(now);
        if (m_logWanted)
            m_master.setLogging(true);
        m_slave.OpenRequest = true;
        m_slave.TimeoutCount = 0;
        m_master.AddSlave(m_slave);
    });
}

void MurvaneSession::setOutput(const QByteArray& bytes)
{
    const auto n = std::min<std::size_t>(static_cast<std::size_t>(bytes.size()), kDataSize);
    std::copy_n(reinterpret_cast<const std::uint8_t*>(bytes.constData()), n, m_slave.OutputData.begin());
}

OutputCheck MurvaneSession::checkOutput(bool evaluated, int length) const
{
    const int expected = m_slave.ConsumedSize;
    if (expected == 0)
        return {OutputCheck::Unchecked, evaluated, QStringLiteral("Data length unchecked")};
    const int actual = evaluated ? length : 0;
    if (actual != expected)
        return {OutputCheck::WrongLength, false, QStringLiteral("wrong data length (%1<>%2)").arg(actual).arg(expected)};
    return {OutputCheck::LengthOk, evaluated, QStringLiteral("data length ok")};
}

void MurvaneSession::setLogging(bool on)
{
    m_logWanted = on;
    m_driver.call([&](bb::Millis) { m_master.setLogging(on); });
}

bool MurvaneSession::slaveOpen() const
{
    return m_slave.SlaveState == DnSlaveState::Open || m_slave.SlaveState == DnSlaveState::PollPending;
}

const canlink::LinkStats& MurvaneSession::linkStats() const
{
    return m_link->link().stats();
}

bool MurvaneSession::portOpen() const
{
    return m_link->isOpen();
}

QByteArray MurvaneSession::input() const
{
    return QByteArray(reinterpret_cast<const char*>(m_slave.InputData.data()), m_slave.ProducedSize);
}

std::string MurvaneSession::openPort()
{
    if (m_device.isEmpty())
        return QStringLiteral("COM%1 is not a port of this computer").arg(m_master.ComNumber()).toStdString();
    m_link->setPortName(m_device);
    const QString port = bb::PortLabel(m_portText.trimmed(), m_device);
    QString error;
    bool inUse = false;
    if (m_link->open(&error, &inUse))
        return {};
    if (inUse)
        return (port + QStringLiteral(" is in use by another program")).toStdString();
    return (port + ": " + (error.isEmpty() ? QStringLiteral("cannot open") : error)).toStdString();
}

bool MurvaneSession::sendCan(const TCANMessage& msg)
{
    return m_link->SendMessage(msg);
}

void MurvaneSession::onMonitor(const TDeviceNetMonitorInfo& info)
{
    m_lines.onFrame(info.Sent, info.Msg, info.Description.view(), bb::DeadlineTimer::now().count(), m_lineBuffer);
    for (const NetworkLine& line : m_lineBuffer)
        emit networkLine(line);
}

void MurvaneSession::onLogFile(const LogFileEvent& e)
{
    switch (e.kind) {
    case LogFileEvent::Open: {
        QString error;
        if (!m_log.open(qs(e.text), &error) && !m_logFailing) {
            m_logFailing = true;
            emit logFileFailed(QStringLiteral("Can not open the log file %1: %2").arg(m_log.path(), error));
        }
        break;
    }
    case LogFileEvent::Line:
        if (!m_log.isOpen())
            break;  // its opening failed, and said so
        if (m_log.line(e.text)) {
            m_logFailing = false;
        } else if (!m_logFailing) {
            m_logFailing = true;
            emit logFileFailed(QStringLiteral("Can not write the log file %1: %2; state texts are missing from it")
                                   .arg(m_log.path(), m_log.errorString()));
        }
        break;
    case LogFileEvent::Close: m_log.close(); break;
    }
}

void MurvaneSession::drain()
{
    while (const auto event = m_master.events().take())
        show(*event);
    const canlink::LinkStats& s = m_link->link().stats();
    if (s.corruptedReads != m_reported.corruptedReads || s.droppedBytes != m_reported.droppedBytes) {
        m_reported = s;
        emit linkErrors(s.corruptedReads, s.droppedBytes);
    }
}

void MurvaneSession::show(const MasterEvent& event)
{
    if (const auto* e = std::get_if<StateChanged>(&event)) {
        emit stateText(QString::fromLatin1(e->text));
    } else if (const auto* e = std::get_if<FrameMonitored>(&event)) {
        onMonitor(e->info);
    } else if (const auto* e = std::get_if<LogFileEvent>(&event)) {
        onLogFile(*e);
    } else if (const auto* e = std::get_if<SlaveOpened>(&event)) {
        if (e->mac != m_slave.MACID)
            return;
        m_lines.setSizes(m_slave.MACID, m_slave.ProducedSize, m_slave.ConsumedSize);
        emit slaveOpened(m_slave.ProducedSize, m_slave.ConsumedSize);
    } else if (const auto* e = std::get_if<InputChanged>(&event)) {
        if (e->mac == m_slave.MACID)
            emit inputChanged(input());
    } else if (const auto* e = std::get_if<SendRefused>(&event)) {
        emit errorRaised(qs(e->text));
    } else if (std::holds_alternative<ClosePort>(event)) {
        m_link->close();
    }
    // A Duplicate MAC ID check message: the tool has nothing to do with it.
}

}  // namespace murvane
