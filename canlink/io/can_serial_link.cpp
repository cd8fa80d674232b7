#include "canlink/io/can_serial_link.h"

#include "common/io/serial_port.h"

namespace canlink {

namespace {

QString text(std::string_view s)
{
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

}  // namespace

TRS_CAN::TRS_CAN(QObject* parent)
    : QObject(parent),
      m_port(new bb::SerialPort(this)),
      m_link([this](std::span<const std::uint8_t> bytes) {
          m_port->write(QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
      })
{
    bb::LineParameters line;
    line.baudRate = kLineBaud;
    line.dataBits = 8;
    line.stopBits = 1;
    line.parity = bb::Parity::None;
    m_port->setLineParameters(line);
    m_port->setReadChunk(ConverterParser::kMaxRead);
    m_link.setOnReceive([this](const TCANMessage& m) { emit OnReceive(m); });
    m_link.setOnMonitor([this](const TCANMessage& m) { emit OnMonitor(m, m_sending); });
    connect(m_port, &bb::SerialPort::dataAvailable, this, &TRS_CAN::onDataAvailable);
    connect(m_port, &bb::SerialPort::portLost, this, [this](const QString& reason) {
        m_link.setPortOpen(false);
        emit OnStateChange();
        emit portLost(reason);
    });
}

TRS_CAN::~TRS_CAN()
{
    m_port->disconnect(this);
}

void TRS_CAN::setPortName(const QString& device)
{
    m_port->setPortName(device);
}

QString TRS_CAN::portName() const
{
    return m_port->portName();
}

bool TRS_CAN::open(QString* errorText, bool* inUse)
{
    if (m_port->isOpen())
        close();
    const bb::SerialPort::OpenResult result = m_port->open(errorText);
    if (inUse)
        *inUse = result == bb::SerialPort::OpenResult::InUse;
    const bool ok = result == bb::SerialPort::OpenResult::Ok;
    m_link.setPortOpen(ok);
    if (ok) {
        // Bytes of an earlier session are no frame start.
        m_link.resetReceiver();
        emit OnStateChange();
    }
    return ok;
}

void TRS_CAN::close()
{
    const bool wasOpen = m_port->isOpen();
    m_port->close();
    m_link.setPortOpen(false);
    if (wasOpen)
        emit OnStateChange();
}

bool TRS_CAN::isOpen() const
{
    return m_port->isOpen();
}

bool TRS_CAN::SendMessage(const TCANMessage& msg)
{
    m_sending = true;
    const bool sent = m_link.sendMessage(msg);
    m_sending = false;
    if (!sent)
        emit errorRaised(text(kPortNotOpenText));
    return sent;
}

void TRS_CAN::onDataAvailable(qint64 count)
{
    const QByteArray read = m_port->read(qint64(ConverterParser::readSize(std::size_t(count))));
    const auto r = m_link.onRead({reinterpret_cast<const std::uint8_t*>(read.constData()), std::size_t(read.size())});
    if (r.corrupted)
        emit readCorrupted(r.badLength, static_cast<int>(r.dropped));
}

}  // namespace canlink
