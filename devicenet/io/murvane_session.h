// MurvaneSession owns what Murvane's master runs on: the converter link TRS_CAN to
// the RS-CAN-PC-Adapter, the master engine TRS_DeviceNet with the tool's one slave
// record, the engine driver that runs the master's deadlines (the 55 ms tick timers
// of the serial component) and hands its events over, the log file, and the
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

#include "canlink/core/can_frame_sink.h"
#include "canlink/core/can_link.h"
#include "common/io/engine_driver.h"
#include "devicenet/core/devicenet_master.h"
#include "devicenet/io/devicenet_log_file.h"
#include "devicenet/core/devicenet_network_lines.h"

namespace canlink {
class TRS_CAN;
}

namespace murvane {

inline constexpr const char* kNoComPortText = "No Com-Port given, can not start correctly";

// What the send rule says of a line.
struct OutputCheck {
    enum Verdict { Unchecked, LengthOk, WrongLength };
    Verdict verdict = Unchecked;
    bool allowed = false;  // the line may be handed to the slave
    QString text;          // the length panel's text
};

class MurvaneSession : public QObject, private canlink::CanFrameSink {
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
    // The send rule, one for the window (it enables Send by it and shows its text) and
    // the headless run (it refuses a line by it): before the slave is open any line
    // that evaluates without error goes, its length unchecked; once it is open only a
    // line of the slave's consumed size.
    OutputCheck checkOutput(bool evaluated, int length) const;
    // The log file DNLOG.TXT in DeviceNetLogFile::folder().
    void setLogging(bool on);

    const TRS_DeviceNet& master() const { return m_master; }
    // What the converter link threw away since the session began.
    const canlink::LinkStats& linkStats() const;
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
    // Initialize, and the port opened when the master's checks pass.
    void initializeMaster(bb::Millis now);
    std::string openPort();
    bool sendCan(const TCANMessage& msg) override;
    void onMonitor(const TDeviceNetMonitorInfo& info);
    void onLogFile(const LogFileEvent& e);
    // Hands the master's events over as signals, then reports new link errors.
    void drain();
    void show(const MasterEvent& event);

    canlink::TRS_CAN* m_link;
    TRS_DeviceNet m_master{*this};
    TDeviceNetSlave m_slave;
    bb::EngineDriver m_driver;
    DeviceNetLogFile m_log;
    NetworkLines m_lines;
    std::vector<NetworkLine> m_lineBuffer;
    QString m_device;
    QString m_portText;
    bool m_logWanted = false;  // Deinitialize switches logging off; a restart brings it back
    bool m_logFailing = false;  // said so; said again only after a line got through
    canlink::LinkStats m_reported;
};

}  // namespace murvane
