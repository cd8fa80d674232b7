#include "common/io/serial_port.h"

#include <QSerialPort>

#include <algorithm>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "common/io/serial_port_lock.h"

namespace bb {

namespace {

QSerialPort::Parity toQt(Parity p)
{
    switch (p) {
    case Parity::Even: return QSerialPort::EvenParity;
    case Parity::Odd: return QSerialPort::OddParity;
    case Parity::Mark: return QSerialPort::MarkParity;
    case Parity::Space: return QSerialPort::SpaceParity;
    case Parity::None: break;
    }
    return QSerialPort::NoParity;
}

// A pseudo-terminal carries bytes, not bits: the kernel keeps it at 8 data bits
// without parity whatever is asked, so those two settings cannot fail there.
bool isPseudoTerminal(const QSerialPort& port)
{
#ifdef Q_OS_LINUX
    struct stat st {};
    if (port.handle() < 0 || ::fstat(port.handle(), &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    const unsigned maj = major(st.st_rdev);
    return maj >= 136 && maj <= 143;  // Unix98 pty slaves
#else
    Q_UNUSED(port);
    return false;
#endif
}

bool applyParameters(QSerialPort& port, const LineParameters& p)
{
    const bool pty = port.isOpen() && isPseudoTerminal(port);
    bool ok = port.setBaudRate(p.baudRate);
    ok = (port.setDataBits(static_cast<QSerialPort::DataBits>(p.dataBits)) || pty) && ok;
    ok = port.setStopBits(p.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop) && ok;
    ok = (port.setParity(toQt(p.parity)) || pty) && ok;
    ok = port.setFlowControl(QSerialPort::NoFlowControl) && ok;
    port.clearError();
    return ok;
}

}  // namespace

SerialPort::SerialPort(QObject* parent) : QObject(parent), m_port(std::make_unique<QSerialPort>())
{
    connect(m_port.get(), &QSerialPort::readyRead, this, &SerialPort::onReadyRead);
    connect(m_port.get(), &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) { onError(e); });
    m_errorPoll.setInterval(50);
    connect(&m_errorPoll, &QTimer::timeout, this, &SerialPort::pollLineErrors);
}

SerialPort::~SerialPort() = default;

void SerialPort::setPortName(const QString& name)
{
    m_name = name;
}

bool SerialPort::setLineParameters(const LineParameters& p)
{
    m_params = p;
    return !m_port->isOpen() || applyParameters(*m_port, p);
}

SerialPort::OpenResult SerialPort::open(QString* errorText)
{
    if (m_port->isOpen())
        return OpenResult::Ok;
    const QString device = m_name.startsWith(QLatin1Char('/')) ? m_name : QStringLiteral("/dev/") + m_name;
    // Another program's lock file is looked at before QSerialPort is: QSerialPort
    // takes any lock older than 30 s for stale and replaces it, live holder or not.
    if (const auto holder = SerialLockHolder(device.toStdString())) {
        if (errorText)
            *errorText = QStringLiteral("The device is locked by process %1").arg(*holder);
        return OpenResult::InUse;
    }
    m_port->setPortName(m_name);
    // QSerialPort takes the parameters set before open() and applies them on open.
    applyParameters(*m_port, m_params);
    if (!m_port->open(QIODevice::ReadWrite)) {
        const auto err = m_port->error();
        if (errorText)
            *errorText = m_port->errorString();
        m_port->clearError();
        if (err == QSerialPort::PermissionError && PortHeldByAnotherProcess(device))
            return OpenResult::InUse;
        return OpenResult::Failed;
    }
#ifdef Q_OS_LINUX
    // Serial programs that do not write lock files (picocom, pyserial's exclusive
    // open) hold the device with an advisory lock instead; take it too, so that
    // each side sees the other as busy.
    if (::flock(m_port->handle(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        if (errorText)
            *errorText = QStringLiteral("The device is locked by another process");
        m_port->close();
        return OpenResult::InUse;
    }
#endif
    if (!applyParameters(*m_port, m_params)) {
        if (errorText)
            *errorText = m_port->errorString();
        m_port->close();
        return OpenResult::Failed;
    }
    setDtr(m_dtr);
    setRts(m_rts);
    m_port->clearError();
    m_watch.reset();
    const auto counters = readCounters();
    m_countersAvailable = counters.has_value();
    if (m_countersAvailable) {
        m_watch.update(*counters);
        m_errorPoll.start();
    }
    return OpenResult::Ok;
}

void SerialPort::close()
{
    m_errorPoll.stop();
    m_countersAvailable = false;
    if (m_port->isOpen())
        m_port->close();
}

bool SerialPort::isOpen() const
{
    return m_port->isOpen();
}

void SerialPort::setDtr(bool on)
{
    m_dtr = on;
    if (m_port->isOpen()) {
        m_port->setDataTerminalReady(on);
        m_port->clearError();  // a pseudo-terminal has no modem lines
    }
}

void SerialPort::setRts(bool on)
{
    m_rts = on;
    if (m_port->isOpen()) {
        m_port->setRequestToSend(on);
        m_port->clearError();
    }
}

bool SerialPort::write(const QByteArray& bytes)
{
    if (!m_port->isOpen())
        return false;
    return m_port->write(bytes) == bytes.size();
}

void SerialPort::transmitNow()
{
    if (m_port->isOpen())
        m_port->flush();
}

qint64 SerialPort::outputQueued() const
{
    if (!m_port->isOpen())
        return 0;
    qint64 queued = m_port->bytesToWrite();
#ifdef Q_OS_LINUX
    int driverQueued = 0;
    if (::ioctl(m_port->handle(), TIOCOUTQ, &driverQueued) == 0 && driverQueued > 0)
        queued += driverQueued;
#endif
    return queued;
}

bool SerialPort::requestLowLatency()
{
#ifdef Q_OS_LINUX
    serial_struct serial{};
    if (!m_port->isOpen() || ::ioctl(m_port->handle(), TIOCGSERIAL, &serial) != 0)
        return false;
    serial.flags |= ASYNC_LOW_LATENCY;
    return ::ioctl(m_port->handle(), TIOCSSERIAL, &serial) == 0;
#else
    return false;
#endif
}

qint64 SerialPort::bytesAvailable() const
{
    return m_port->isOpen() ? m_port->bytesAvailable() : 0;
}

QByteArray SerialPort::read(qint64 maxBytes)
{
    return m_port->isOpen() ? m_port->read(maxBytes) : QByteArray();
}

void SerialPort::onReadyRead()
{
    offerWaitingBytes();
}

void SerialPort::offerWaitingBytes()
{
    const qint64 before = bytesAvailable();
    if (before <= 0)
        return;
    emit dataAvailable(m_readChunk > 0 ? std::min(before, m_readChunk) : before);
    // With a read chunk the rest is offered on the next turn of the event loop. Only
    // when the handler took something: a handler that reads nothing (a paused
    // reader) waits for new bytes, as without a chunk, instead of spinning.
    const qint64 after = bytesAvailable();
    if (m_readChunk > 0 && after > 0 && after < before && !m_offerQueued) {
        m_offerQueued = true;
        QMetaObject::invokeMethod(this, [this] {
            m_offerQueued = false;
            offerWaitingBytes();
        }, Qt::QueuedConnection);
    }
}

void SerialPort::onError(int error)
{
    // A read that fails or ends the file is the line gone as much as a vanished
    // device: a hung-up terminal keeps reporting itself readable and gives end of
    // file on every read, so an open port would spin on it.
    if (error != QSerialPort::ResourceError && error != QSerialPort::ReadError)
        return;
    if (!m_port->isOpen())
        return;
    // After an end of file the error text is whatever errno last held: name the
    // event instead.
    const QString reason = error == QSerialPort::ReadError ? QStringLiteral("The port hung up or failed to read")
                                                           : m_port->errorString();
    close();
    emit portLost(reason);
}

std::optional<LineErrorCounters> SerialPort::readCounters() const
{
#ifdef Q_OS_LINUX
    if (!m_port->isOpen())
        return std::nullopt;
    serial_icounter_struct ic{};
    if (::ioctl(m_port->handle(), TIOCGICOUNT, &ic) != 0)
        return std::nullopt;
    LineErrorCounters c;
    c.frame = static_cast<std::uint32_t>(ic.frame);
    c.parity = static_cast<std::uint32_t>(ic.parity);
    c.overrun = static_cast<std::uint32_t>(ic.overrun);
    c.brk = static_cast<std::uint32_t>(ic.brk);
    c.bufferOverrun = static_cast<std::uint32_t>(ic.buf_overrun);
    return c;
#else
    return std::nullopt;
#endif
}

void SerialPort::pollLineErrors()
{
    if (!m_countersAvailable)
        return;
    if (const auto c = readCounters(); c && m_watch.update(*c))
        emit lineError();
}

bool PortHeldByAnotherProcess(const QString& devicePath)
{
#ifdef Q_OS_LINUX
    if (SerialLockHolder(devicePath.toStdString()))
        return true;
    const int fd = ::open(devicePath.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return errno == EBUSY;
    ::close(fd);
    return false;
#else
    Q_UNUSED(devicePath);
    return false;
#endif
}

QString portGoneText(const QString& port)
{
    return QStringLiteral("Port %1 is gone: the adapter hung up or was removed").arg(port);
}

}  // namespace bb
