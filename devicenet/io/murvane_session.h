// MurvaneSession owns what Murvane's master runs on: the serial port to the
// RS-CAN-PC-Adapter (38400 8N1, read 100 bytes at a time), the master engine
// TRS_DeviceNet with the tool's one slave record, the timer that runs the engine's
// deadlines (the 55 ms tick timers of the serial component), the log file, and the
// "Network" page's lines. The window and the headless run talk to it only; what the
// master says comes out as signals, in the order it was said.
//
// Not here: the settings (the caller passes the port text), the window's lists.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

#include "common/io/deadline_timer.h"
#include "devicenet/core/devicenet_master.h"
#include "devicenet/io/devicenet_log_file.h"
#include "devicenet/core/devicenet_network_lines.h"

namespace bb {
class SerialPort;
}

namespace murvane {

inline constexpr const char* kNoComPortText = "No Com-Port given, can not start correctly";

class MurvaneSession : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxComNumber = 32;

    explicit MurvaneSession(QObject* parent = nullptr);
    ~MurvaneSession() override;

    // StartDeviceNet: stops the master when it runs, then starts it on the port the
    // text names ("COMn", or a device path). The slave is registered by openSlave().
    void startDeviceNet(const QString& portText);
    // Deinitialize: the master stops, the slave leaves its list, the port closes.
    void stop();
    // Registers the tool's one slave record afresh with this MAC ID, to be opened and
    // polled by the master.
    void openSlave(int mac);
    // "Reset": the master restarts on the same port and opens the same record, now
    // with this MAC ID.
    void reset(int mac);
    // The output bytes (at most 250); the master sends them with the next poll.
    void setOutput(const QByteArray& bytes);
    // The log file DNLOG.TXT in DeviceNetLogFile::folder().
    void setLogging(bool on);

    const TRS_DeviceNet& master() const { return m_master; }
    const TDeviceNetSlave& slave() const { return m_slave; }
    bool slaveOpen() const;
    bool portOpen() const;
    QString portDevice() const { return m_device; }
    QString logFilePath() const { return m_log.path(); }
    // The input image: the first ProducedSize bytes of the slave's inputs.
    QByteArray input() const;

signals:
    void stateText(const QString& text);
    void networkLine(const murvane::NetworkLine& line);
    // The slave's inputs changed (the input image).
    void inputChanged(const QByteArray& input);
    void slaveOpened(int producedSize, int consumedSize);
    // Converter bytes the parser had to throw away, counted since the start.
    void linkErrors(quint64 corruptedReads, quint64 droppedBytes);
    // A message box text of the settings dialog's start.
    void message(const QString& text);
    // A frame could not go out (the port is not open).
    void errorRaised(const QString& text);
    // The device went away while open; the master has stopped. One text that says so.
    void portLost(const QString& text);
    // The log file could not be opened, or a line could not be written to it (a full
    // disk): said once, when the log starts to lose lines.
    void logFileFailed(const QString& text);

private:
    std::string openPort(int comNumber);
    void closePort();
    void writeFrame(const TCANMessage& msg);
    void onData(qint64 count);
    void onMonitor(const TDeviceNetMonitorInfo& info);
    void onLogFile(const LogFileEvent& e);
    // Runs after every call into the master: arms the timer, reports new link errors.
    void pump();

    std::unique_ptr<bb::SerialPort> m_port;
    TRS_DeviceNet m_master;
    TDeviceNetSlave m_slave;
    bb::DeadlineTimer m_deadline;
    DeviceNetLogFile m_log;
    NetworkLines m_lines;
    std::vector<NetworkLine> m_lineBuffer;
    QString m_device;
    QString m_portText;
    bool m_logWanted = false;  // Deinitialize switches logging off; a restart brings it back
    bool m_logFailing = false;  // said so; said again only after a line got through
    LinkStats m_reported;
};

}  // namespace murvane
