// ControllerEngine is Holvast's IO controller without a socket, thread or clock:
// DCP (requests, responses into the device table and StoredIdentifyResponse, the
// waits as deadlines), the application relation (Start: identify by name, Connect,
// PrmEnd, ApplicationReady; Stop; the 2000 ms automatic restart), and the cyclic
// exchange (the output frame every 120 ms, cycle counter, the 20-cycle watchdog,
// input data, alarm acknowledgement).
//
// It follows the suite's engine shape (common/core/engine.h). The owner hands in
// raw Ethernet frames (onFrame) as they arrive, UDP datagrams (onDatagram) and the
// passing of time (onTime at nextDeadline(); the output period is one of those
// deadlines, kept on a grid so that late wake-ups do not add up); frames and
// datagrams go out through the ControllerPort, texts and what happened as
// HolvastEvents. All calls come from one thread. Per cycle nothing is allocated:
// frames are built in fixed buffers and no event is queued unless the input data
// changed.
//
// Not here: the operator's procedures around these primitives (the scan dialog's
// choice and Set, factory reset's wait), which Commissioning (commissioning.h)
// builds from scan(), setName(), setIp(), signal(), factoryReset() and their events.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "common/core/engine.h"
#include "profinet/core/dcp_frames.h"
#include "profinet/core/module_idents.h"
#include "profinet/core/operator_texts.h"
#include "profinet/core/rpc_frames.h"
#include "profinet/core/rt_frames.h"

namespace holvast {

using bb::Millis;

enum class RpcSocket {
    Server,  // bound to 49157 at Start: sends the requests, receives the responses
    Client,  // bound to 34964 after the name was found: the device's requests
};

class ControllerPort : public bb::FrameSink {
public:
    // sendFrame(): one raw Ethernet frame (complete, at least 60 bytes).
    // Creates both sockets and binds the server socket; the error text on failure
    // ("Server socket could not be created.", "Bind Error", ...).
    virtual std::optional<std::string> openRpcSockets() = 0;
    virtual bool bindClientSocket() = 0;
    virtual bool sendDatagram(RpcSocket from, bb::ByteSpan datagram, std::uint32_t ip, std::uint16_t port) = 0;
    virtual void closeRpcSockets() = 0;

protected:
    ~ControllerPort() = default;
};

enum class DcpRequest { IdentifyAll, SetName, SetIp, Signal, FactoryReset };

struct HolvastEvent {
    enum class Kind {
        StateLine,       // text: a state-window line
        ShowState,       // the state window is shown (the RPC firewall hint)
        StatePanel,      // text: the status bar's state panel
        DiagLine,        // text: a diagnostic-window line
        Message,         // text: a message box
        DeviceFound,     // text: ":02:00:00:0A:0B:0C", code: the table row
        ScanEnded,       // code: devices in the table
        DcpDone,         // code: DcpRequest, result: 0 or 258, setResult
        StartBegun,      // Start runs: Scan, Start, FactoryReset, Select Network off; Stop on
        StartEnded,      // ok: connected and running
        Stopped,         // Stop (also inside a restart): the menus back
        FirstInput,      // the first input frame of a connection (auto-send may start)
        Input,           // bytes: changed input data of the selected device
        DeviceTimedOut,  // the watchdog dropped the connection
        SendRefused,     // Send while idle: the hint lines went out
        // The commissioning procedure's (commissioning.h):
        ScanDone,        // code: devices in the table, result: the station chosen (-1: none)
        StationShown,    // code: the table row now shown and addressed (the scan dialog's MAC and values)
        ScanLabel,       // text: the scan dialog's progress and result line
        ScanLabelDot,    // that line grows by one "."
        DialogWait,      // code: ms the scan dialog's bar runs (0: hidden)
        BusyWait,        // ok: the main window's bar runs (a factory reset's wait)
        SetAllowed,      // ok: the scan dialog's Set may be pressed
        StartAllowed,    // ok: Start may be chosen
        FactoryResetAllowed,
        StationNamePanel,  // text: the status bar's station-name panel
        ScanClosed,      // the scan dialog's procedure ended; its dialog closes
        SetEnded,        // ok: every Set went through without a refusal
        StartTimedOut,   // Start reached no cyclic exchange within the limit it was given
        Im0,             // ok: text is the im0; line; else text says why the read failed
    };
    Kind kind;
    std::string text;
    bb::Bytes bytes;
    int code = 0;
    int result = 0;
    int setResult = 0;
    bool ok = false;
};

// "state;Name Ok", "dcp-done;1;258;258": one line per event, for tests and traces.
std::string Describe(const HolvastEvent& e);

struct ControllerSettings {
    std::string stationName = "nexilus-pn";  // the scan dialog's Devicename
    std::uint16_t inputLength = 8;           // 1..512
    std::uint16_t outputLength = 8;
    ModuleIdentSetting moduleIdents;
    // With a GSDML: the AR of the chosen access point and modules; the data lengths
    // above are then its input and output totals. Empty: the gateway's fixed AR.
    std::shared_ptr<const ArLayout> layout;
};

// The tool's waits, as the tool keeps them. shortWaits() cuts the ones that only
// pace a person or give a slow device time (the scan's collection, the Sets' full
// waits, Start's pauses, the restart's period) for runs against the simulator; the
// protocol's own times (RPC receive attempts, the 20-cycle watchdog) stay.
struct ControllerTiming {
    int identifyAllWaitMs = 5000;
    int setWaitMs = 2500;
    int scanCollectMs = 101 * 40;
    int identifyByNameWaitMs = 8000;
    int startPauseMs = 1000;
    int nameAttemptPauseMs = 101 * 30;
    int nameAttempts = 20;
    int rpcAttemptMs = 100;
    int rpcAttempts = 40;
    int rpcHintAttempts = 10;
    int connectRetryPauseMs = 50;
    int connectAttempts = 6;
    int restartIntervalMs = 2000;
    int restartPauseMs = 1000;
    int watchdogCycles = 20;   // output periods without an input frame
    int outputPeriodMs = 120;  // the output frame's send clock

    static ControllerTiming shortWaits();
};

// Where Connect goes: filled by the identify procedures.
struct ConnectionTarget {
    std::uint32_t ip = 0;
    std::uint32_t mask = 0;
    std::uint32_t gateway = 0;
    std::uint16_t deviceId = 0;
    std::uint16_t vendorId = 0;
    bool nameFound = false;
};

constexpr int kDcpTimeout = 258;
constexpr std::size_t kDeviceTableRows = 33;

class ControllerEngine {
public:
    explicit ControllerEngine(ControllerPort& port) : m_port(port) {}

    void setOwnMac(const Mac& mac) { m_ownMac = mac; }
    const Mac& ownMac() const { return m_ownMac; }
    void setTexts(const OperatorTexts& t) { m_texts = t; }
    // Data lengths are limited to 1..512 here as the scan dialog does.
    void setSettings(const ControllerSettings& s);
    const ControllerSettings& settings() const { return m_settings; }
    ModuleIdents moduleIdents() const;
    void setDiagnosticMode(bool on) { m_diagnostic = on; }
    bool diagnosticMode() const { return m_diagnostic; }
    void setTiming(const ControllerTiming& t) { m_timing = t; }

    // ---- DCP (one procedure at a time; false when another one or Start runs) ----
    bool scan(Millis now);  // Identify All, then collect answers for about 4 s
    bool identifyAll(Millis now);
    bool setName(const std::string& name, Millis now);
    // The scan dialog sends mask 255.255.0.0 and the address as gateway; both may be given.
    bool setIp(std::uint32_t ip, std::uint32_t mask, std::uint32_t gateway, Millis now);
    bool signal(Millis now);
    bool factoryReset(Millis now);
    void selectDevice(const Mac& mac) { m_selectedDeviceMac = mac; }

    // ---- the application relation ----
    bool startConnection(Millis now);
    void stopConnection(Millis now);

    // ---- cyclic data ----
    // Send: the first OutputLength bytes into the output image; false (and the
    // hint lines) while no connection runs.
    bool sendOutput(bb::ByteSpan userData);

    // ---- records ----
    // Reads I&M0 (index 0xAFF0) of the access point's first subslot in the running
    // relation; the answer, or why there is none, comes as an Im0 event. False while
    // no relation runs or a read is under way.
    bool readIm0(Millis now);

    // ---- what the transport reports ----
    void onFrame(bb::ByteSpan frame, Millis now);
    void onDatagram(RpcSocket socket, bb::ByteSpan datagram, std::uint32_t fromIp, std::uint16_t fromPort, Millis now);
    void onTime(Millis now);
    std::optional<Millis> nextDeadline() const;

    std::optional<HolvastEvent> takeEvent() { return m_events.take(); }
    bool hasEvents() const { return !m_events.empty(); }

    // ---- state, for the window and tests ----
    std::uint8_t connectionState() const { return m_connectionState; }
    bool starting() const { return m_start != StartStep::None; }
    bool dcpBusy() const { return m_dcpJob != DcpJob::None; }
    bool autoRestart() const { return m_autoRestart; }
    std::uint32_t dcpXid() const { return m_dcpXid; }
    std::int32_t setResult() const { return m_setResult; }
    std::size_t deviceCount() const { return m_deviceCount; }
    const DeviceRow& device(std::size_t row) const { return m_devices[row]; }
    const ConnectionTarget& target() const { return m_target; }
    const StoredResponse& storedIdentifyResponse() const { return m_stored; }
    std::uint16_t sessionKey() const { return m_sessionKey; }
    std::uint16_t outputFrameId() const { return m_outputFrameId; }
    std::uint16_t inputFrameId() const { return m_inputFrameId; }
    const Mac& rtDeviceMac() const { return m_rtDeviceMac; }
    const Mac& selectedDeviceMac() const { return m_selectedDeviceMac; }
    const Mac& lastSourceMac() const { return m_lastSourceMac; }
    std::uint16_t cycleCounter() const { return m_cycleCounter; }
    int watchdogCount() const { return m_watchdogCount; }
    int firstInputState() const { return m_firstInputState; }
    std::uint32_t peerIp() const { return m_peerIp; }
    std::uint16_t peerPort() const { return m_peerPort; }
    bb::ByteSpan inputImage() const { return {m_inputImage.data(), m_settings.inputLength}; }
    bb::ByteSpan outputImage() const { return {m_outputImage.data(), m_settings.outputLength}; }
    bool alarmAckPending() const { return m_alarmAckPending; }
    std::uint64_t shortInputFrames() const { return m_shortInputFrames; }

private:
    enum class DcpJob { None, Scan, ScanCollect, IdentifyAll, SetName, SetIp, Signal, FactoryReset, IdentifyByName };
    enum class StartStep { None, Pause, NameWait, NameIdentify, ConnectResponse, WriteResponse, PrmEndResponse,
                           AppReadyRequest,
                           RetryPause, RestartPause };

    void push(HolvastEvent::Kind kind, std::string text = {});
    void line(const std::string& text) { push(HolvastEvent::Kind::StateLine, text); }
    void both(const std::string& text);

    // DCP (controller_dcp.cpp)
    void onIdentifyResponse(bb::ByteSpan dcp, Millis now);
    void onSetResponse(bb::ByteSpan dcp);
    bool beginDcp(DcpJob job, Millis now);
    void sendSet(DcpJob job, Millis now);
    void dcpWaitEnded(bool answered, Millis now);
    void finishDcp(DcpJob job, int result);
    void parseStoredIntoTarget();
    void identifyByName(Millis now);

    // The application relation (controller_ar.cpp)
    void startWait(StartStep step, Millis now, int ms);
    void startStep(Millis now);
    void nameAttempt(Millis now);
    void nameAnswered(bool answered, Millis now);
    void connectAttempt(Millis now);
    void attemptFailed(const std::string& step, const std::string& reason, Millis now);
    void awaitDatagram(RpcSocket socket, StartStep step, Millis now);
    struct Received {
        std::size_t size = 0;              // 0: no datagram within the attempts
        std::optional<RpcPacket> packet;   // empty when too short for both headers
    };
    std::string notTheAnswer(bb::ByteSpan datagram, std::uint32_t ip, std::uint16_t port) const;
    bool receive(bb::ByteSpan datagram, std::uint32_t ip, std::uint16_t port, Millis now);
    void datagramArrived(bb::ByteSpan datagram, Millis now);
    std::string unusableAnswer(const Received& r) const;
    // How a step of Start names a refused answer: the step, the line for an answer
    // that is missing or no response, the line for a negative PNIOStatus (followed
    // by the status as a decimal number, or alone).
    struct AnswerWords {
        const char* step;
        const char* wrongPacket;
        const char* negative;
        bool statusInLine;
    };
    bool answerTaken(const Received& r, const AnswerWords& words, Millis now);
    void onConnectResponse(const Received& r, Millis now);
    void onPrmEndResponse(const Received& r, Millis now);
    void writeNextRecordOrPrmEnd(Millis now);
    void onWriteResponse(const Received& r, Millis now);
    bool awaitingAnswer() const;
    void onAppReadyRequest(std::optional<RpcPacket> p, Millis now);
    bool sendRpc(RpcSocket from, std::size_t size);
    void endStart(bool ok, Millis now);
    void restartTick(Millis now);
    void closeSockets();

    // Cyclic data (controller_cyclic.cpp)
    void beginCyclic(Millis now);
    void endCyclic();
    void cyclicStep(Millis now);
    void onInputFrame(bb::ByteSpan payload, Millis now);
    void onAlarmFrame(bb::ByteSpan payload);
    void onRecordAnswer(bb::ByteSpan datagram);
    void recordReadEnded(bool ok, std::string text);

    ControllerPort& m_port;
    bb::EventQueue<HolvastEvent> m_events;
    OperatorTexts m_texts;
    ControllerSettings m_settings;
    ControllerTiming m_timing;
    bool m_diagnostic = false;
    Mac m_ownMac{};
    Mac m_selectedDeviceMac{};
    Mac m_rtDeviceMac{};
    Mac m_lastSourceMac{};
    FrameBuffer m_frame;  // every frame this engine sends is built here

    // DCP
    std::uint32_t m_dcpXid = 0;
    bool m_dcpResponseFlag = false;
    StoredResponse m_stored;
    std::int32_t m_setResult = 0;
    bool m_scanMode = false;
    std::size_t m_deviceCount = 0;
    std::size_t m_unlistedAnswers = 0;  // answers of this scan beyond the table's rows
    std::array<DeviceRow, kDeviceTableRows> m_devices{};
    ConnectionTarget m_target;
    DcpJob m_dcpJob = DcpJob::None;
    bb::Deadline m_dcpDeadline;

    // The application relation
    StartStep m_start = StartStep::None;
    bb::Deadline m_startDeadline;
    bool m_socketsOpen = false;
    int m_nameAttempt = 0;
    int m_connectAttempt = 0;
    RpcSocket m_rxSocket = RpcSocket::Server;
    Millis m_rxSince{0};
    struct Datagram {
        RpcSocket socket;
        bb::Bytes bytes;
        std::uint32_t ip;
        std::uint16_t port;
    };
    std::deque<Datagram> m_pending;  // what arrived while no receive waited
    std::array<std::uint8_t, kRpcBufferSize> m_rpc{};
    std::uint32_t m_peerIp = 0;
    std::uint16_t m_peerPort = 0;
    std::uint32_t m_rpcSequence = 0;
    std::uint32_t m_callSequence = 0;  // of the request whose answer is awaited
    bool m_strayNarrated = false;      // this wait already said it dropped a datagram
    std::uint16_t m_sessionKey = 0;
    std::size_t m_recordsWritten = 0;  // parameter records of the layout, in its order
    bb::Deadline m_recordRead;         // a Read's answer is awaited until then
    std::uint32_t m_recordReadSequence = 0;
    std::uint32_t m_serverBootTime = 0;
    std::uint8_t m_connectionState = 0;
    std::uint16_t m_outputFrameId = 0;
    std::uint16_t m_inputFrameId = kFrameIdInput;  // as the device's input IOCRBlockRes gave it
    bool m_arAccepted = false;  // a Connect response was accepted; input frames count from here
    bool m_autoRestart = false;
    bb::Deadline m_restartDeadline;

    // Cyclic data
    std::array<std::uint8_t, kMaxDataLength> m_outputImage{};
    std::array<std::uint8_t, kMaxDataLength> m_inputImage{};
    std::array<std::uint8_t, kMaxDataLength> m_shownInputImage{};
    std::array<std::uint8_t, kMaxDataLength> m_gathered{};  // a layout's input data of one frame
    std::uint16_t m_cycleCounter = 0;
    bb::Deadline m_outputDeadline;  // the next output frame, while the exchange runs
    int m_watchdogCount = 0;
    int m_firstInputState = 0;
    std::uint64_t m_shortInputFrames = 0;
    // RTA of the alarm CR: our next SendSeqNum, the device's last one, and our
    // AlarmAck until the device acknowledges it.
    std::uint16_t m_rtaSendSeq = 0xFFFF;
    std::uint16_t m_rtaDeviceSeq = 0xFFFE;
    bool m_alarmAckPending = false;
    int m_alarmAckRetries = 0;
    FrameBuffer m_alarmAck;
};

}  // namespace holvast
