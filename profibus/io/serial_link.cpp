#include "profibus/io/serial_link.h"

#include <QString>

#include "common/io/deadline_timer.h"
#include "common/io/port_names.h"
#include "common/io/serial_port.h"
#include "common/qt/qt_bytes.h"
#include "profibus/core/fdl_telegram.h"
#include "profibus/core/serial_timing.h"

namespace tolvik {

namespace {

LinePacer::Micros steadyMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

SerialLink::SerialLink(int baud) : m_baud(baud), m_pacer(baud) {}

SerialLink::~SerialLink()
{
    closeBackend();
}

DriverTiming SerialLink::timing() const
{
    DriverTiming t = SerialDriverTiming(m_baud);
    t.masterAddress = m_masterAddress;
    return t;
}

void SerialLink::attach(DpDriver& driver, std::function<void()> changed,
                        std::function<void(const std::string& reason)> lost)
{
    m_driver = &driver;
    m_changed = std::move(changed);
    m_lost = std::move(lost);
}

void SerialLink::onTime(DpDriver& driver, bb::Millis now)
{
    driver.onTime(now);
}

std::optional<bb::Millis> SerialLink::nextDeadline(const DpDriver& driver) const
{
    return driver.nextDeadline();
}

bool SerialLink::openBackend(const DriverParameters& parameters)
{
    closeBackend();
    const QString port = QString::fromStdString(parameters.port);
    // COMn names the n-th serial device of the platform; a path is taken as it stands.
    const std::optional<QString> device = bb::ResolvePortDevice(bb::ParsePortText(parameters.port), bb::PlatformPorts());
    if (!device) {
        m_openError = QStringLiteral("Port %1: no such serial port on this machine").arg(port);
        return false;
    }
    // The port as set, and the device it stands for when that is another name.
    const QString named = *device == port ? port : QStringLiteral("%1 (%2)").arg(port, *device);
    m_port = std::make_unique<bb::SerialPort>();
    m_port->setPortName(*device);
    bb::LineParameters line;
    line.baudRate = m_baud;
    line.dataBits = 8;
    line.stopBits = 1;
    line.parity = bb::Parity::Even;
    if (m_baud <= 0 || !m_port->setLineParameters(line)) {
        m_openError = QStringLiteral("Port %1: the baud rate is not one of PROFIBUS").arg(named);
        m_port.reset();
        return false;
    }
    QString why;
    if (m_port->open(&why) != bb::SerialPort::OpenResult::Ok) {
        m_openError = QStringLiteral("Port %1: %2").arg(named, why.isEmpty() ? QStringLiteral("cannot be opened") : why);
        m_port.reset();
        return false;
    }
    m_openError.clear();
    m_lowLatency = m_port->requestLowLatency();
    m_pacer = LinePacer(m_baud);
    m_held.clear();
    m_heldTimer = std::make_unique<bb::DeadlineTimer>(
        [this]() -> std::optional<bb::Millis> {
            if (m_held.empty())
                return std::nullopt;
            return std::chrono::ceil<bb::Millis>(std::chrono::microseconds(m_pacer.readyAt()));
        },
        [this](bb::Millis) { transmitHeld(); });
    QObject::connect(m_port.get(), &bb::SerialPort::dataAvailable, m_port.get(), [this] { onData(); });
    QObject::connect(m_port.get(), &bb::SerialPort::portLost, m_port.get(),
                     [this](const QString& reason) { onPortLost(reason); });
    m_lastToken = {};
    return true;
}

void SerialLink::closeBackend()
{
    m_heldTimer.reset();
    m_held.clear();
    if (m_port)
        m_port->close();
    m_port.reset();
}

bool SerialLink::sendFrame(bb::ByteSpan frame)
{
    if (!m_port || !m_port->isOpen())
        return false;
    const auto now = std::chrono::steady_clock::now();
    if (now - m_lastToken >= std::chrono::milliseconds(kTokenRotationMs)) {
        // Alone on the bus: the token goes to ourselves, then the request.
        const fdl::Frame token = fdl::Encode(fdl::MakeToken(m_masterAddress, m_masterAddress));
        m_held.push_back(bb::toQByteArray(token.span()));
        m_lastToken = now;
    }
    m_held.push_back(bb::toQByteArray(frame));
    transmitHeld();
    return m_port && m_port->isOpen();
}

void SerialLink::transmitHeld()
{
    while (!m_held.empty() && m_port && m_port->isOpen()) {
        const LinePacer::Micros now = steadyMicros();
        // Bytes the driver still holds have not left: the line is busy for them.
        const qint64 queued = m_port->outputQueued();
        if (queued > 0 && m_pacer.lineIdleFrom() && *m_pacer.lineIdleFrom() < now)
            m_pacer.heard(now + m_pacer.bitsUs(queued * kBitsPerChar));
        if (now < m_pacer.readyAt())
            break;
        const QByteArray telegram = m_held.front();
        m_held.pop_front();
        m_written += telegram.size();
        m_port->write(telegram);
        m_port->transmitNow();
        m_pacer.wrote(std::size_t(telegram.size()), now);
        if (m_writeObserver)
            m_writeObserver(now, telegram);
    }
    if (m_heldTimer)
        m_heldTimer->rearm();
}

void SerialLink::onData()
{
    if (!m_port)
        return;
    const QByteArray bytes = m_port->read(m_port->bytesAvailable());
    if (bytes.isEmpty())
        return;
    m_read += bytes.size();
    const LinePacer::Micros now = steadyMicros();
    m_pacer.heard(now);
    if (m_readObserver)
        m_readObserver(now, bytes);
    if (m_driver)
        m_driver->onReceive(bb::byteSpan(bytes), bb::DeadlineTimer::now());
    if (m_changed)
        m_changed();
}

void SerialLink::onPortLost(const QString& reason)
{
    if (m_driver)
        m_driver->onLinkLost();
    if (m_lost)
        m_lost(reason.toStdString());
    if (m_changed)
        m_changed();  // the ended jobs' notices go out
}

}  // namespace tolvik
