// HolvastSession owns Holvast's transport and feeds the ControllerEngine and the
// commissioning procedure that works it: the raw Ethernet adapter (libpcap,
// non-blocking, its selectable descriptor watched by a socket notifier), the two
// PNIO-CM UDP sockets and the one deadline timer (through bb::EngineDriver) that
// runs the engine's and the procedure's deadlines, the output period among them.
// Windows and the headless run talk to it only; what the engine and the procedure
// say comes out as signals, in the order it was said.
//
// Everything runs on the thread that owns the session: frames are handed to the
// engine as the notifier reports them, so no lock is needed and no frame waits for
// a poll.
//
// Not here: widgets, and what a window or a headless run does with the signals.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>
#include <vector>

#include "common/io/engine_driver.h"
#include "profinet/core/commissioning.h"
#include "profinet/core/controller_engine.h"
#include "profinet/io/raw_ethernet.h"

class QSocketNotifier;

namespace holvast {

class RpcSockets;

class HolvastSession : public QObject, private ControllerPort {
    Q_OBJECT
public:
    explicit HolvastSession(QObject* parent = nullptr);
    ~HolvastSession() override;

    static std::vector<PcapAdapter> adapters(QString* error);
    // Opens the adapter (the previous one is closed first), learns the own MAC and
    // watches it for frames. Empty on success, else the texts to show.
    std::optional<QString> openAdapter(const QString& name);
    bool adapterOpen() const { return m_raw.isOpen(); }
    QString adapterName() const { return QString::fromStdString(m_raw.adapterName()); }

    void setTexts(const OperatorTexts& t);
    void setSettings(const ControllerSettings& s);
    ControllerSettings settings() const;
    void setDiagnosticMode(bool on);
    // The engine's waits only (the procedure's dialog waits stay).
    void setTiming(const ControllerTiming& t);
    void setTiming(const CommissioningTiming& t);
    void setCommissioningOptions(const CommissioningOptions& o);

    // ---- the operator's procedures (commissioning.h) ----
    Commissioning::ScanStart scan();
    void selectStation(int row);
    // The scan dialog's Devicename and Device-IP-Address as typed.
    void setWanted(const QString& name, const QString& ipText);
    // The dialog's Set (what differs from the wanted values), or a given one.
    bool setStationToWanted(std::uint32_t mask);
    bool setStation(const SetPlan& plan);
    bool signal();
    void closeScan();
    void factoryReset();
    // Start; with `limitMs`, startTimedOut() when no input frame came by then.
    bool startConnection(std::optional<int> limitMs = std::nullopt);
    void stopConnection();
    bool sendOutput(const QByteArray& bytes);
    // I&M0 of the access point, in the running relation; im0Read() tells the answer.
    bool readIm0();
    // Send's rule, the window's and the headless run's: a line that evaluated
    // without fault to exactly OutputLength bytes.
    bool sendAllowed(int evaluationCode, qsizetype length) const;
    // The length panel's text for a line: "data length ok", or "wrong data length"
    // with the line's length and OutputLength ("wrong data length (7<>8)").
    QString dataLengthText(int evaluationCode, qsizetype length) const;

    // ---- state ----
    std::uint8_t connectionState() const;
    bool starting() const;
    bool autoRestart() const;
    std::size_t deviceCount() const;
    DeviceRow device(std::size_t row) const;
    Mac ownMac() const;
    QByteArray inputImage() const;
    std::uint64_t framesSent() const { return m_raw.framesSent(); }

signals:
    void stateLine(const QString& line);
    void showStateWindow();
    void statePanel(const QString& text);
    void diagLine(const QString& line);
    void message(const QString& text);
    void deviceFound(int row, const QString& macText);
    void scanEnded(int devices);
    void dcpDone(int request, int result, int setResult);
    void startBegun();
    void startEnded(bool running);
    void stopped();
    void firstInput();
    void inputTelegram(const QByteArray& bytes);
    void deviceTimedOut();
    void sendRefused();
    // the procedure's
    void scanDone(int devices, int row);
    void stationShown(int row);
    void scanLabel(const QString& text);
    void scanLabelDot();
    void dialogWait(int ms);
    void busyWait(bool on);
    void setAllowed(bool on);
    void startAllowedChanged(bool on);
    void factoryResetAllowed();
    void stationNamePanel(const QString& text);
    void scanClosed();
    void setEnded(bool ok);
    void startTimedOut();
    // ok: `text` is the im0; line; else why the read failed.
    void im0Read(bool ok, const QString& text);

private:
    // ControllerPort
    bool sendFrame(bb::ByteSpan frame) override;
    std::optional<std::string> openRpcSockets() override;
    bool bindClientSocket() override;
    bool sendDatagram(RpcSocket from, bb::ByteSpan datagram, std::uint32_t ip, std::uint16_t port) override;
    void closeRpcSockets() override;

    // The adapter's descriptor is readable: every pending frame to the engine.
    void framesArrived();
    // What the transport brought is handed on, and the driver settles, once the
    // notifier's slot is through: a slot may reopen the adapter or close the sockets.
    void settleLater();
    void show(const HolvastEvent& e);

    OperatorTexts m_texts;
    RawEthernet m_raw;
    ControllerEngine m_engine{*this};
    Commissioning m_procedure{m_engine};
    bb::EngineDriver m_driver;
    RpcSockets* m_sockets = nullptr;
    QSocketNotifier* m_frameNotifier = nullptr;
    FrameBatch m_batch;
    bool m_settlePosted = false;
};

}  // namespace holvast
