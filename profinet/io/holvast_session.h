// HolvastSession owns Holvast's transport and feeds the ControllerEngine: the raw
// Ethernet adapter (libpcap, non-blocking, its selectable descriptor watched by a
// socket notifier), the two PNIO-CM UDP sockets and the one timer that runs the
// engine's deadlines, the output period among them. Windows and the headless run
// talk to it only; what the engine says comes out as signals, in the order it was
// said.
//
// Everything runs on the thread that owns the session: frames are handed to the
// engine as the notifier reports them, so no lock is needed and no frame waits for
// a poll.
//
// Not here: the window's procedures built from these commands (the scan dialog's
// Set loop, the waits of factory reset) and every widget.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>
#include <vector>

#include "common/io/deadline_timer.h"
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
    void setTiming(const ControllerTiming& t);

    // ---- commands; each false when another procedure runs (see ControllerEngine) ----
    bool scan();
    bool identifyAll();
    bool setName(const QString& name);
    bool setIp(std::uint32_t ip, std::uint32_t mask, std::uint32_t gateway);
    bool signal();
    bool factoryReset();
    void selectDevice(const Mac& mac);
    bool startConnection();
    void stopConnection();
    bool sendOutput(const QByteArray& bytes);

    // ---- state ----
    std::uint8_t connectionState() const;
    bool starting() const;
    bool dcpBusy() const;
    bool autoRestart() const;
    std::size_t deviceCount() const;
    DeviceRow device(std::size_t row) const;
    Mac ownMac() const;
    Mac selectedDeviceMac() const;
    std::int32_t setResult() const;
    QByteArray inputImage() const;
    std::uint16_t sessionKey() const;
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

private:
    // ControllerPort
    bool sendFrame(bb::ByteSpan frame) override;
    std::optional<std::string> openRpcSockets() override;
    bool bindClientSocket() override;
    bool sendDatagram(RpcSocket from, bb::ByteSpan datagram, std::uint32_t ip, std::uint16_t port) override;
    void closeRpcSockets() override;

    // The adapter's descriptor is readable: every pending frame to the engine.
    void framesArrived();
    // Hands out what the engine said and re-arms the deadline timer.
    void pump();
    void postPump();

    RawEthernet m_raw;
    ControllerEngine m_engine{*this};
    bb::DeadlineTimer m_deadline;
    RpcSockets* m_sockets = nullptr;
    QSocketNotifier* m_frameNotifier = nullptr;
    FrameBatch m_batch;
    bool m_pumpPosted = false;
};

}  // namespace holvast
