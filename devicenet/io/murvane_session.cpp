#include "devicenet/io/murvane_session.h"

#include <QStringList>

#include <algorithm>

#include "common/core/port_text.h"
#include "common/io/port_names.h"
#include "common/io/serial_port.h"
#include "common/io/serial_port.h"
#include "canlink/core/can_link.h"
#include "canlink/core/converter_frame.h"

namespace murvane {

namespace {

QString qs(std::string_view s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

MurvaneSession::MurvaneSession(QObject* parent)
    : QObject(parent),
      m_port(std::make_unique<bb::SerialPort>()),
      m_master({[this](int comNumber, int) { return openPort(comNumber); }, [this] { closePort(); },
                [this](const TCANMessage& m) { writeFrame(m); }}),
      m_deadline([this] { return m_master.nextDeadline(); },
                 [this](bb::Millis now) {
                     m_master.onTime(now);
                     pump();
                 })
{
    // The dialog's component: monitoring on, logging off, the default log options.
    m_master.Monitoring = true;
    m_master.Baud = canlink::kLineBaud;
    m_master.OnStateChange = [this](const std::string& text) { emit stateText(QString::fromLatin1(text)); };
    m_master.OnMonitor = [this](const TDeviceNetMonitorInfo& info) { onMonitor(info); };
    m_master.OnLogFile = [this](const LogFileEvent& e) { onLogFile(e); };
    m_master.OnError = [this](std::string_view text) { emit errorRaised(qs(text)); };

    m_port->setReadChunk(static_cast<qint64>(canlink::ConverterParser::kMaxRead));
    m_port->setLineParameters({canlink::kLineBaud, 8, 1, bb::Parity::None});
    connect(m_port.get(), &bb::SerialPort::dataAvailable, this, &MurvaneSession::onData);
    connect(m_port.get(), &bb::SerialPort::portLost, this, [this](const QString&) {
        // The master stops with the line: its cycle would only time out again and again.
        const QString device = m_device;
        stop();
        emit portLost(bb::portGoneText(device));
    });

    m_slave.OnDataChanged = [this](TDeviceNetSlave&) { emit inputChanged(input()); };
    m_slave.OnOpened = [this] {
        m_lines.setSizes(m_slave.MACID, m_slave.ProducedSize, m_slave.ConsumedSize);
        emit slaveOpened(m_slave.ProducedSize, m_slave.ConsumedSize);
    };
}

MurvaneSession::~MurvaneSession()
{
    // No signal may reach a half-destroyed owner while the master says goodbye.
    m_master.OnStateChange = nullptr;
    m_master.OnMonitor = nullptr;
    m_slave.OnDataChanged = nullptr;
    m_slave.OnOpened = nullptr;
    if (m_master.Initialized())
        m_master.Deinitialize();
    m_log.close();
}

void MurvaneSession::startDeviceNet(const QString& portText)
{
    if (m_master.Initialized())
        m_master.Deinitialize();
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
    m_master.ComNumber = comNumber;
    m_master.Initialize(bb::DeadlineTimer::now());
    if (m_logWanted)
        m_master.setLogging(true);
    pump();
}

void MurvaneSession::stop()
{
    if (m_master.Initialized())
        m_master.Deinitialize();
    pump();
}

void MurvaneSession::openSlave(int mac)
{
    if (m_master.slaves().contains(m_slave))
        m_master.RemoveSlave(m_slave);
    m_slave.Clear();
    m_slave.MACID = static_cast<std::uint8_t>(std::clamp(mac, 0, 63));
    m_slave.OpenRequest = true;
    m_slave.PollEnabled = true;
    m_slave.TimeoutCount = 0;
    m_slave.DupMacCount = 0;
    m_master.AddSlave(m_slave);
    pump();
}

void MurvaneSession::reset(int mac)
{
    // ResetClick: unregister, stop, clear, new MAC ID, start on the same port, register.
    m_master.RemoveSlave(m_slave);
    if (m_master.Initialized())
        m_master.Deinitialize();
    m_slave.OpenRequest = false;
    m_slave.Clear();
    m_slave.MACID = static_cast<std::uint8_t>(std::clamp(mac, 0, 63));
    m_lines.reset();
    m_master.Initialize(bb::DeadlineTimer::now());
    if (m_logWanted)
        m_master.setLogging(true);
    m_slave.OpenRequest = true;
    m_slave.TimeoutCount = 0;
    m_master.AddSlave(m_slave);
    pump();
}

void MurvaneSession::setOutput(const QByteArray& bytes)
{
    const auto n = std::min<std::size_t>(static_cast<std::size_t>(bytes.size()), kDataSize);
    std::copy_n(reinterpret_cast<const std::uint8_t*>(bytes.constData()), n, m_slave.OutputData.begin());
}

void MurvaneSession::setLogging(bool on)
{
    m_logWanted = on;
    m_master.setLogging(on);
    pump();
}

bool MurvaneSession::slaveOpen() const
{
    return m_slave.SlaveState == DnSlaveState::Open || m_slave.SlaveState == DnSlaveState::PollPending;
}

bool MurvaneSession::portOpen() const
{
    return m_port->isOpen();
}

QByteArray MurvaneSession::input() const
{
    return QByteArray(reinterpret_cast<const char*>(m_slave.InputData.data()), m_slave.ProducedSize);
}

std::string MurvaneSession::openPort(int comNumber)
{
    if (m_device.isEmpty())
        return QStringLiteral("COM%1 is not a port of this computer").arg(comNumber).toStdString();
    m_port->close();
    m_port->setPortName(m_device);
    // The port as the operator named it, and the device it stands for when that differs.
    const QString named = m_portText.trimmed();
    const QString port = named == m_device ? m_device : QStringLiteral("%1 (%2)").arg(named, m_device);
    QString error;
    switch (m_port->open(&error)) {
    case bb::SerialPort::OpenResult::Ok: return {};
    case bb::SerialPort::OpenResult::InUse:
        return (port + QStringLiteral(" is in use by another program")).toStdString();
    case bb::SerialPort::OpenResult::Failed: break;
    }
    return (port + ": " + (error.isEmpty() ? QStringLiteral("cannot open") : error)).toStdString();
}

void MurvaneSession::closePort()
{
    m_port->close();
}

void MurvaneSession::writeFrame(const TCANMessage& msg)
{
    const auto frame = canlink::encodeConverterFrame(msg);
    m_port->write(QByteArray(reinterpret_cast<const char*>(frame.buffer.data()), frame.size));
}

void MurvaneSession::onData(qint64 count)
{
    // The serial component's notification: at most 100 bytes per read.
    const QByteArray bytes = m_port->read(std::min<qint64>(count, canlink::ConverterParser::kMaxRead));
    if (bytes.isEmpty())
        return;
    m_master.onRead({reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())},
                    bb::DeadlineTimer::now());
    pump();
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

void MurvaneSession::pump()
{
    m_deadline.rearm();
    const LinkStats& s = m_master.linkStats();
    if (s.corruptedReads != m_reported.corruptedReads || s.droppedBytes != m_reported.droppedBytes) {
        m_reported = s;
        emit linkErrors(s.corruptedReads, s.droppedBytes);
    }
}

}  // namespace murvane
