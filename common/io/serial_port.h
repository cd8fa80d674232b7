// The serial port component: the one class that touches a serial device.
//
// A thin adapter over QSerialPort offering what the serial tools need: open and
// close by device name, line parameters, DTR/RTS, write, read, the output queue,
// transmit at once, a data-available notification carrying the byte count, and
// line errors. It knows nothing of what the bytes mean; framing and parsing are the
// caller's.
//
// The read chunk: a caller that takes at most N bytes per notification (the CAN
// converter link takes 100) sets it, and each notification then offers at most N
// bytes; what it leaves in the buffer is offered again on a later turn of the
// event loop, without waiting for new bytes. Without a chunk (Sarvik) one
// notification offers all that waits, and bytes left unread wait for the next
// arrival. QSerialPort no longer reports framing, parity or break errors, so on
// Linux the adapter reads the UART driver's error counters (TIOCGICOUNT) every 50 ms
// and reports their growth. On-board UARTs and the common USB adapter drivers keep
// such counters; a device without them (a pseudo-terminal) reports none. A port
// held by another process (its lock file, an exclusive open or an advisory lock on
// the device) is told apart from other open failures.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>

#include "common/core/line_error_watch.h"
#include "common/core/line_parameters.h"

class QSerialPort;

namespace bb {

class SerialPort : public QObject {
    Q_OBJECT
public:
    enum class OpenResult { Ok, InUse, Failed };

    explicit SerialPort(QObject* parent = nullptr);
    ~SerialPort() override;

    // Device path ("/dev/ttyUSB0") or platform name ("COM3").
    void setPortName(const QString& name);
    QString portName() const { return m_name; }

    // Kept while closed and applied at the next open.
    bool setLineParameters(const LineParameters& p);
    const LineParameters& lineParameters() const { return m_params; }

    OpenResult open(QString* errorText = nullptr);
    void close();
    bool isOpen() const;

    // Modem lines; a device without them (a pseudo-terminal) ignores the request.
    void setDtr(bool on);
    void setRts(bool on);
    bool dtr() const { return m_dtr; }
    bool rts() const { return m_rts; }

    // Queues the bytes; false when the port is not open.
    bool write(const QByteArray& bytes);
    // Pushes queued output to the driver now instead of at the next event loop pass.
    void transmitNow();
    // Bytes not yet handed to the line: our queue plus the driver's.
    qint64 outputQueued() const;
    // Asks the driver to hand over received bytes at once (Linux ASYNC_LOW_LATENCY,
    // offered by USB serial adapters); false where the device does not offer it.
    bool requestLowLatency();

    qint64 bytesAvailable() const;
    QByteArray read(qint64 maxBytes);

    // At most this many bytes offered per data-available notification; 0 (the
    // default) offers all waiting bytes at once.
    void setReadChunk(qint64 maxBytes) { m_readChunk = maxBytes > 0 ? maxBytes : 0; }
    qint64 readChunk() const { return m_readChunk; }

    // True while the open device offers error counters.
    bool lineErrorsDetectable() const { return m_countersAvailable; }

    // Reads the driver's counters now (done by a 50 ms timer while open).
    void pollLineErrors();

signals:
    // `count` bytes wait (at most the read chunk).
    void dataAvailable(qint64 count);
    void lineError();
    // The device went away while open (a USB adapter unplugged, the other end of a
    // pseudo-terminal closed, a read error or end of file); the port is closed.
    void portLost(const QString& reason);

private:
    void onReadyRead();
    void offerWaitingBytes();
    void onError(int error);
    std::optional<LineErrorCounters> readCounters() const;

    std::unique_ptr<QSerialPort> m_port;
    QString m_name;
    LineParameters m_params;
    bool m_dtr = true;
    bool m_rts = false;
    bool m_countersAvailable = false;
    qint64 m_readChunk = 0;
    bool m_offerQueued = false;
    LineErrorWatch m_watch;
    QTimer m_errorPoll;
};

// True when another process holds the device: a lock file names a live process
// other than this one (common/io/serial_port_lock.h), or the device refuses a
// second open with EBUSY.
bool PortHeldByAnotherProcess(const QString& devicePath);

// What a converter tool says when its port went away: the event itself, since the
// port's own reason after a hang-up is a read error or a stale error number.
QString portGoneText(const QString& port);

}  // namespace bb
