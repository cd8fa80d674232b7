// ScannerEngine sequences everything Gristel does on the encapsulation link and the
// class 1 connection: Scan Device (echo, TCP connect, RegisterSession, the four
// identity Get_Attribute_Single, a fifth for the revision when an EDS's identity
// is to be compared), Start (UDP bind, Forward Open, multicast join, the
// RPI ticks and the watchdog), Remove (Forward Close), Send, and the program's end
// (Forward Close when inputs arrive, the TCP close and its pause).
//
// It follows the suite's engine shape (common/core/engine.h): no socket, timer or
// clock of its own. Every wait (a reply, the rescan and close pauses, the connect
// time-out, the next RPI) is a state plus a deadline; the owner calls onTime(now)
// when nextDeadline() has come. The ping and the TCP connect are asynchronous
// transport steps: the engine asks its ScannerPort for them and the owner reports
// the outcome back. Texts, what happened (a scan ended, a connection opened or
// was removed) and received data come out as ScannerEvents; the engine never
// decides how a window shows them.
//
// One request is on the link at a time. Only a reply with the request's command and
// sender context ends its wait; one that comes after its own wait ran out is
// dropped rather than taken as the answer to the next request. A Remove while
// another request is outstanding closes the connection at once and sends its
// Forward Close when the link is free; a Scan or Start asked for during a Forward
// Close wait runs after it; one asked for during a Scan or Start is ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/core/bytes.h"
#include "common/core/engine.h"
#include "ethernetip/core/eds_settings.h"
#include "ethernetip/core/encap_replies.h"
#include "ethernetip/core/io_connection.h"
#include "ethernetip/core/operator_texts.h"
#include "ethernetip/core/settings.h"

namespace gristel {

using bb::Millis;

// Waits and pauses; the defaults are the tool's, tests may shorten the pauses.
struct SessionTiming {
    int replyWaitMs = 99 * 20;  // AwaitReply: 99 polls of 20 ms
    int rescanPauseMs = 1000;   // after closing the old link before a new scan
    int closePauseMs = 2000;    // after closing the link at program end
    int pingTimeoutMs = 1000;
    int connectTimeoutMs = 5000;
};

// What the engine asks of the transport that owns the sockets. sendFrame() writes
// a request on the TCP link.
class ScannerPort : public bb::FrameSink {
public:
    // One ICMP echo; the owner reports with onEchoResult() exactly once, later.
    virtual void startEcho(std::uint32_t address, int timeoutMs) = 0;
    // Starts connecting; the owner reports onTcpConnected() or onTcpConnectFailed().
    virtual void connectTcp(std::uint32_t address, std::uint16_t port) = 0;
    // Closes (or stops connecting) the TCP link; nothing more is reported for it.
    virtual void closeTcp() = 0;
    // Binds UDP 2222 on all addresses with address reuse; received datagrams are
    // read from now on and reported with onDatagram(). The error text on failure.
    virtual std::optional<std::string> openUdp() = 0;
    virtual bool joinGroup(std::uint32_t group, std::uint32_t ownAddress) = 0;
    // One output frame to the device's UDP 2222; false when it could not be sent.
    virtual bool sendOutput(bb::ByteSpan frame, std::uint32_t device) = 0;
    virtual void closeUdp() = 0;

protected:
    ~ScannerPort() = default;
};

struct ScannerEvent {
    enum class Kind {
        StateLine,          // text: a state-window line
        StatePanel,         // text: the status bar's state panel
        Message,            // text: a message for the operator
        Error,              // text: an error the application shows
        ScanStarted,        // a scan runs: no Start until it ends
        ScanEnded,          // ok: a session is registered and Start may follow
        StartBegun,         // a Start runs: neither Scan, Settings nor Start
        StartEnded,         // ok: the connection is open (awaiting inputs)
        ConnectionRemoved,  // Remove or the watchdog: Scan, Settings and Start again
        IoStateChanged,     // ioState
        Input,              // bytes: new input data, a monitor entry
        OutputSent,         // bytes: an output frame went out
        SendRefused,        // Send without inputs; the hint lines went to the state window
        ShutdownDone,       // the program may end
        IdentityDiffers,    // text: how the scanned identity differs from the EDS
    };
    Kind kind;
    std::string text;  // UTF-8
    bb::Bytes bytes;
    bool ok = false;
    IoConnection::State ioState = IoConnection::kIdle;
};

// "state;Scanning...", "scan-ended;ok", "input;41 42": one line per event, for tests
// and traces.
std::string Describe(const ScannerEvent& e);

class ScannerEngine {
public:
    explicit ScannerEngine(ScannerPort& port) : m_port(port) {}

    void setTiming(const SessionTiming& t) { m_timing = t; }
    void setTexts(const OperatorTexts& t) { m_texts = t; }
    const OperatorTexts& texts() const { return m_texts; }
    void setSettings(const GristelSettings& s) { m_settings = s; }
    const GristelSettings& settings() const { return m_settings; }
    void setOwnAddress(const std::string& a) { m_ownAddress = a; }
    // With an EDS: the identity a scan compares (the scan then reads the revision
    // as well) and the connection whose RPI range Start keeps to. Without one the
    // scan and Start are the tool's own.
    void setEds(std::optional<EdsIdentity> identity, std::optional<EdsConnectionShape> connection)
    {
        m_edsIdentity = std::move(identity);
        m_edsConnection = connection;
    }
    // Get_MulticastIP from the device address, and the connection shape from the
    // (corrected) settings: what start-up and Settings apply.
    void applySettings();

    // The operator's commands.
    void scanDevice(Millis now);
    void startIo(Millis now);  // the connection serial is the tick count `now`
    void stopIo(Millis now);
    // Send: false (hint lines and SendRefused) while no input frames arrive.
    bool sendOutput(bb::ByteSpan bytes);
    // Program end: Remove when inputs arrive, then close the TCP link and pause;
    // ShutdownDone follows. A Scan or Start under way is abandoned.
    void shutdown(Millis now);

    // What the transport reports.
    void onReceive(bb::ByteSpan tcpBytes, Millis now);
    void onTcpConnected(Millis now);
    void onTcpConnectFailed(const std::string& reason, Millis now);
    void onTcpClosed(Millis now);  // the device closed the link
    void onEchoResult(bool answered, bool socketFailed, Millis now);
    // A datagram on UDP 2222 from `sender` (host order). Only the device's frames
    // count, and of those only the T->O connection's when the Forward Open reply
    // named its ID.
    void onDatagram(bb::ByteSpan datagram, std::uint32_t sender, Millis now);
    void onTime(Millis now);
    std::optional<Millis> nextDeadline() const;

    std::optional<ScannerEvent> takeEvent() { return m_events.take(); }

    bool tcpConnected() const { return m_tcpConnected; }
    std::uint32_t sessionHandle() const { return m_sessionHandle; }
    IoConnection::State ioState() const { return m_io.state(); }
    std::uint16_t otSize() const { return m_shape.otSize; }
    std::uint32_t multicastAddress() const { return m_multicast; }
    std::uint8_t contextCounter() const { return m_context; }
    const IoConnection& io() const { return m_io; }
    // A Scan, Start, Forward Close or the program's end is under way.
    bool busy() const { return m_job != Job::None || m_shuttingDown; }

private:
    enum class Job { None, Scan, Start, Close };
    enum class Wait { None, RescanPause, Echo, Connect, Reply, ClosePause };
    enum class Request { RegisterSession, Attribute, ForwardOpen, ForwardClose };
    enum class Queued { None, Scan, Start };

    void push(ScannerEvent::Kind kind, std::string text = {});
    void both(const std::string& line);
    void startWait(Wait wait, Millis now, int ms);
    void sendRequest(bb::ByteSpan request, Request kind, Millis now);
    void onReply(bool arrived, Millis now);
    void closeLink();

    void scanCheckNetwork(Millis now);
    void scanConnectFailed(const std::string& reason, Millis now);
    void requestAttribute(std::uint8_t index, Millis now);
    void keepIdentityValue();
    void endScan(bool ok, Millis now);
    void forwardOpenDone(bool arrived, Millis now);
    void endStart(bool opened, Millis now);
    void sendForwardClose(Millis now);
    void forwardCloseDone(bool arrived, Millis now);
    void ioTick(Millis now);
    void jobEnded(Millis now);
    void finishShutdown(Millis now);

    ScannerPort& m_port;
    bb::EventQueue<ScannerEvent> m_events;
    SessionTiming m_timing;
    OperatorTexts m_texts;
    GristelSettings m_settings;
    std::string m_ownAddress;
    std::optional<EdsIdentity> m_edsIdentity;
    std::optional<EdsConnectionShape> m_edsConnection;
    ScannedIdentity m_scanned;  // what the scan read, to compare with the EDS

    Job m_job = Job::None;
    Wait m_wait = Wait::None;
    bb::Deadline m_waitDeadline;
    Request m_request = Request::RegisterSession;
    std::uint8_t m_attribute = 0;  // index of the identity request under way
    Queued m_queued = Queued::None;
    bool m_closePending = false;      // a Forward Close waits for the link
    bool m_startCancelled = false;    // Remove came during the Forward Open wait
    bool m_shuttingDown = false;
    bool m_shutdownMessage = false;   // the end removed a receiving connection

    std::uint32_t m_device = 0;  // the scanned device, as connected to
    bool m_tcpConnected = false;
    ReplyAssembler m_assembler;
    bb::Bytes m_rx;       // the last reply that answered a request
    bb::Bytes m_pending;  // the request on the link: what its reply must match
    std::uint32_t m_sessionHandle = 0xFFFFFFFFu;
    std::uint8_t m_context = 0;

    IoConnection m_io;
    ConnectionShape m_shape;
    std::uint32_t m_multicast = 0;
    std::optional<ForwardOpenIds> m_deviceIds;  // the IDs the last Forward Open reply named
    bb::Deadline m_nextTick;
};

}  // namespace gristel
