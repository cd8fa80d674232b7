// VanmirSession owns Vanmir's sockets and drives the exchange rules with their
// events. Sockets are non-blocking POSIX sockets watched by QSocketNotifiers on
// the thread that owns the session (the UI thread), so read, accept and close
// events are handled there one at a time, in the order the event loop sees them:
// each read event takes one recv of at most 1501 bytes and yields one chunk.
//
// The TCP client connects asynchronously with a bounded time-out, so the window
// never freezes on an unreachable peer; the outcome texts are those of a blocking
// connect. A TCP send is never cut on the wire: the rest of a telegram that the
// kernel took only in part follows when the socket has room again. Errors that the
// window shows in its error box come out as errorRaised.
//
// The UDP socket asks for a large receive buffer, so a burst waits in the kernel
// instead of being dropped there, and each read event takes every datagram that is
// waiting (within a time budget, so the window still gets its turn under a flood
// that never pauses). What the kernel drops all the same is counted from the
// count each datagram carries (SO_RXQ_OVFL) and reported by datagramsDropped.
#pragma once

#include "ethernet/core/ethernet_settings.h"
#include "ethernet/core/exchange.h"
#include "ethernet/core/transfer_rules.h"
#include "common/core/engine.h"
#include "common/io/engine_driver.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

class QSocketNotifier;

namespace vanmir {

class VanmirSession : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultConnectTimeoutMs = 5000;
    static constexpr int kListenBacklog = 5;
    // The receive buffer a UDP socket asks for; the system may grant less.
    static constexpr int kUdpReceiveBuffer = 8 * 1024 * 1024;
    // How long one read event may take datagrams before the event loop gets a turn.
    static constexpr int kDrainBudgetMs = 20;
    // Pause of a listener after an accept that failed for want of resources.
    static constexpr int kAcceptRetryMs = 500;
    // Connections taken in one readiness event of the listener at most.
    static constexpr int kMaxAcceptsPerEvent = 256;

    explicit VanmirSession(QObject* parent = nullptr);
    ~VanmirSession() override;

    void setConnectTimeoutMs(int ms) { m_connectTimeoutMs = ms; }
    // The receive buffer the next UDP Start asks for (tests ask for a small one).
    void setUdpReceiveBufferRequest(int bytes) { m_udpBufferRequest = bytes; }

    // Opens the socket for the role the settings give. The TCP client's outcome
    // arrives later (startFinished); the other roles finish before returning.
    void start(const EthernetSettings& settings);
    // Closes the socket(s) opened by the last Start.
    void stop();
    // Sends one record (at most 65535 bytes, see PlanSend) when connected. UDP
    // sends to the remote address and port given now. Returns whether anything
    // was handed to a socket.
    bool send(const QByteArray& bytes, const QString& remoteIp, const QString& remotePort);
    // Closes every socket, also those of earlier Starts (program end).
    void shutdown();

    bool connected() const { return m_exchange.connected(); }
    Role role() const { return m_role; }
    bool connecting() const { return m_connectFd >= 0; }
    // The local port of the socket opened by the last Start (0 when none).
    std::uint16_t boundPort() const;
    const Exchange& exchange() const { return m_exchange; }
    int openSocketCount() const { return static_cast<int>(m_channels.size()); }
    // Bytes of partly sent telegrams still waiting for room in a socket's buffer.
    qsizetype pendingSendBytes() const;
    // The UDP socket's receive buffer as the system granted it (its own figure,
    // bookkeeping included); 0 before a UDP Start.
    int udpReceiveBuffer() const { return m_udpBufferGranted; }
    // Datagrams the system dropped on the UDP socket of the last Start.
    quint64 datagramsDroppedBySystem() const { return m_droppedBySystem; }

signals:
    void received(const QByteArray& chunk);
    void logLine(const QString& line);
    void connectedChanged(bool connected);
    void startStopOutcome(vanmir::StartStopOutcome outcome);
    void errorRaised(const QString& text);
    void startFinished(bool ok);
    // A client taken from the listener; registered = Send reaches it.
    void clientAccepted(qintptr handle, bool registered);
    void socketClosed(qintptr handle);
    // The system dropped datagrams: `total` since the UDP socket was opened.
    void datagramsDropped(quint64 total);

private:
    enum class Kind { Listener, Stream, Datagram, Connecting };
    struct Channel {
        Kind kind;
        int listener = -1;  // for accepted streams: the listening socket they came from
        std::unique_ptr<QSocketNotifier> notifier;
        // The rest of a telegram the kernel took only in part, sent when the
        // socket has room again (`writer` is enabled while it is not empty).
        QByteArray unsent;
        std::unique_ptr<QSocketNotifier> writer;
        // A listener whose accept failed for want of resources rests until then.
        bb::Deadline acceptAgain;
    };

    // Forwards what the exchange rules say to the session's signals.
    struct Relay : ExchangeObserver {
        explicit Relay(VanmirSession& s) : session(s) {}
        void logLine(const std::string& line) override;
        void connectedChanged(bool connected) override;
        void startStopOutcome(StartStopOutcome outcome) override;
        VanmirSession& session;
    };

    void watch(int fd, Kind kind, int listener = -1);
    void forget(int fd);
    void onReadable(int fd);
    void onAccept(int listenFd);
    void onStreamRead(int fd);
    void onDatagramRead(int fd);
    void countDrops(std::uint32_t kernelCount);
    void onPeerClosed(int fd);
    void sendStream(int fd, const std::uint8_t* data, std::size_t size);
    void onWritable(int fd);
    void onConnectDone(bool timedOut);
    void abandonConnect();
    std::optional<bb::Millis> nextDeadline() const;
    void onTime(bb::Millis now);
    void raise(int err);

    Relay m_relay{*this};
    Exchange m_exchange{m_relay};
    Role m_role = Role::TcpClient;
    int m_socket = -1;  // the socket of the last Start
    int m_connectFd = -1;
    int m_connectTimeoutMs = kDefaultConnectTimeoutMs;
    bb::Deadline m_connectGiveUp;  // the bound of a TCP connect under way
    std::map<int, Channel> m_channels;
    std::array<std::uint8_t, kReceiveBufferSize> m_receiveBuffer{};
    int m_udpBufferRequest = kUdpReceiveBuffer;
    int m_udpBufferGranted = 0;
    std::uint32_t m_kernelDropCount = 0;  // the kernel's counter as last seen
    bb::EngineDriver m_driver{{.nextDeadline = [this] { return nextDeadline(); },
                               .onTime = [this](bb::Millis now) { onTime(now); },
                               .drain = {}}};
    quint64 m_droppedBySystem = 0;
};

}  // namespace vanmir
