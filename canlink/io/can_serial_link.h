// TRS_CAN: the converter link on a real serial port. It owns the port (38400 8N1,
// no flow control, at most 100 bytes taken per data-available notification) and
// feeds the Qt-free CanLink (frame encoder, receive parser, monitor rule); the
// link's events come out as signals.
//
// Errors are signals, not exceptions: a send on a closed port returns false and
// raises "Port not open, can not send"; a bad length byte drops the rest of that read,
// as the link always did, and is reported with readCorrupted (the CANopen tool shows
// "Corrupted Can-Message on RS Side.", the DeviceNet master narrates it). Frames
// completed before the bad byte in the same read have been delivered.
//
// Not here: what the frames mean (the CANopen or DeviceNet layer above), which port
// a settings text names (common/io/port_names.h).
#pragma once

#include <QObject>
#include <QString>

#include "canlink/core/can_link.h"
#include "canlink/core/can_message.h"

namespace bb {
class SerialPort;
}

namespace canlink {

class TRS_CAN : public QObject {
    Q_OBJECT
public:
    explicit TRS_CAN(QObject* parent = nullptr);
    ~TRS_CAN() override;

    // When on, OnMonitor fires for every frame sent and received.
    void setMonitoring(bool on) { m_link.setMonitoring(on); }
    bool monitoring() const { return m_link.monitoring(); }

    // The device to open: a path ("/dev/pts/3", "/dev/ttyUSB0") or a platform name ("COM3").
    void setPortName(const QString& device);
    QString portName() const;

    // Opens at 38400 8N1 and resets the receiver; false with the port's reason, and
    // `inUse` set when another program holds the port. An open port is closed first,
    // as the owner's OpenPort does.
    bool open(QString* errorText = nullptr, bool* inUse = nullptr);
    void close();
    bool isOpen() const;
    // "Port open" / "Port not open".
    QString State() const { return QString::fromLatin1(m_link.state().data(), qsizetype(m_link.state().size())); }

    // False (and errorRaised) when the port is closed: nothing written, no monitor event.
    bool SendMessage(const TCANMessage& msg);
    // Back to waiting for a length byte.
    void ResetReceiver() { m_link.resetReceiver(); }

    const CanLink& link() const { return m_link; }
    bb::SerialPort& port() { return *m_port; }

signals:
    void OnReceive(const canlink::TCANMessage& msg);
    // `sent`: the frame goes out (fired before its bytes are written); else it came in.
    void OnMonitor(const canlink::TCANMessage& msg, bool sent);
    // After the port was opened and after it was closed (also when it was lost).
    void OnStateChange();
    // A send refused in the link's words, for the application's error display.
    void errorRaised(const QString& text);
    // A length byte outside 2..10: it and the `dropped` bytes after it in its read were
    // thrown away (counted in link().stats()).
    void readCorrupted(int badLength, int dropped);
    // The device went away while open; the port is closed.
    void portLost(const QString& reason);

private:
    void onDataAvailable(qint64 count);

    bb::SerialPort* m_port;
    CanLink m_link;
    bool m_sending = false;  // the monitor event of a frame being sent
};

}  // namespace canlink
