// HolvastSession owns Holvast's transport and feeds the ControllerEngine: the raw
// Ethernet adapter (libpcap), the receive worker TMyThread with its 60 ms network
// pass, the two PNIO-CM UDP sockets and the one timer that runs the engine's
// deadlines. Windows and the headless run talk to it only; what the engine says
// comes out as signals on the window's thread, in the order it was said.
//
// Two threads call into the engine, the worker (frames, the network pass) and the
// window's thread (commands, datagrams, deadlines); one mutex is held over every
// call, which also makes the copy of the output image into a frame one step. Events
// the worker causes are handed to the window's thread by a queued call.
//
// Not here: the window's procedures built from these commands (the scan dialog's
// Set loop, the waits of factory reset) and every widget.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "common/io/deadline_timer.h"
#include "profinet/core/controller_engine.h"
#include "profinet/io/raw_ethernet.h"

namespace holvast {

class RpcSockets;
class TMyThread;

class HolvastSession : public QObject, private ControllerPort {
    Q_OBJECT
public:
    explicit HolvastSession(QObject* parent = nullptr);
    ~HolvastSession() override;

    static std::vector<PcapAdapter> adapters(QString* error);
    // Opens the adapter (the previous one is closed first), learns the own MAC and
    // starts the receive worker on first use. Empty on success, else the texts to show.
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

    // ---- state, read under the lock ----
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
    quint64 networkPasses() const;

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

    // The worker's network pass: collect, dispatch, the cyclic step.
    void networkPass();
    // Hands out what the engine said and re-arms the deadline timer (window's thread).
    void pump();
    void postPump();
    template <typename F>
    auto locked(F f) const
    {
        std::lock_guard lock(m_engineLock);
        return f();
    }

    RawEthernet m_raw;
    mutable std::mutex m_engineLock;
    ControllerEngine m_engine{*this};
    bb::DeadlineTimer m_deadline;
    RpcSockets* m_sockets = nullptr;
    std::unique_ptr<TMyThread> m_worker;
    FrameBatch m_batch;  // the worker's only
    std::atomic<bool> m_pumpPosted{false};
    std::atomic<bool> m_diagnostic{false};
};

}  // namespace holvast
