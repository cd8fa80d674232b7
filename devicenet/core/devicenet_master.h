// `TRS_DeviceNet`: a small DeviceNet master (scanner) for the slaves registered with
// it. It brings each slave into I/O exchange over the Predefined Master/Slave
// Connection Set (Allocate, expected packet rates, connection sizes) and then polls
// it, with fragmentation both ways; it narrates every step as a state text and
// offers every frame, with the analyzer's description, to a monitor.
//
// An engine (common/core/engine.h): it owns no port, no timer and no clock. The
// owner hands in the frames the converter link received (FrameReceived) and the time;
// the master hands the frames it sends to a CanFrameSink, queues everything it has
// to say (state texts, monitor entries, log-file lines, slaves opened, inputs
// changed) as MasterEvents for the owner to drain, and says when it next wants
// onTime(). The serial component's 55 ms tick timers become two deadlines: the cycle
// (6 ticks, about 330 ms) and the time-out (12 ticks, about 660 ms).
//
// Not here: the converter link and its port (Initialize asks the owner to open it and
// hears the outcome through portOpened; Deinitialize asks it to close it),
// writing the log file (the owner opens, appends and closes it on the LogFile events,
// and puts the local time and a tab before each line), the window.
#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <variant>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "canlink/core/can_message.h"
#include "canlink/core/can_frame_sink.h"
#include "common/core/engine.h"
#include "devicenet/core/devicenet_slave.h"
#include "devicenet/core/fixed_text.h"
#include "devicenet/core/message_analyzer.h"

namespace murvane {

using bb::Millis;

enum TDeviceNetLogOption : std::uint8_t {
    loHardware = 0,
    loInit,
    loWarning,
    loMessage,
    loError,
    loCommunication,
    loCanMessages,
    loDeviceNetMessages,
};

// A set of TDeviceNetLogOption in one byte (bit n = option n).
struct TDeviceNetLogOptions {
    std::uint8_t bits = 0;
    static constexpr TDeviceNetLogOptions of(std::initializer_list<TDeviceNetLogOption> options)
    {
        TDeviceNetLogOptions s;
        for (auto o : options)
            s.bits = static_cast<std::uint8_t>(s.bits | (1u << o));
        return s;
    }
    constexpr bool has(TDeviceNetLogOption o) const { return (bits >> o) & 1u; }
    friend constexpr bool operator==(TDeviceNetLogOptions, TDeviceNetLogOptions) = default;
};

// The set the component has after it was loaded: loHardware to loError.
inline constexpr TDeviceNetLogOptions kDefaultLogOptions =
    TDeviceNetLogOptions::of({loHardware, loInit, loWarning, loMessage, loError});

struct TDeviceNetMonitorInfo {
    std::int32_t FrameCount = 0;  // frames received so far (also for a sent frame)
    TCANMessage Msg;
    FixedText HexText;            // each data byte as "XX "
    FixedText Description;
    bool Sent = false;            // a frame the master sent; false for one it received
};

// ---- what the master says, queued in the order it was said

// OnStateChange: a new state text.
struct StateChanged {
    std::string text;
};
// OnMonitor: a frame sent or received, with its description (only while monitoring).
struct FrameMonitored {
    TDeviceNetMonitorInfo info;
};
// What the owner does with the log file "DNLOG.TXT".
struct LogFileEvent {
    enum Kind { Open, Line, Close };
    Kind kind;
    std::string text;  // Open: the file name; Line: the state text
};
// OnDupMaclicateIDMessage: a Duplicate MAC ID check message came from this MAC ID.
struct DuplicateMacIdMessage {
    std::uint8_t mac;
};
// The slave at this MAC ID reached state Open (its OnOpened).
struct SlaveOpened {
    std::uint8_t mac;
};
// The inputs of the slave at this MAC ID changed (its OnDataChanged).
struct InputChanged {
    std::uint8_t mac;
};
// A frame could not be sent: the port is closed (kPortNotOpenText).
struct SendRefused {
    std::string_view text;
};
// Deinitialize: the owner closes the converter link's port now.
struct ClosePort {};

using MasterEvent = std::variant<StateChanged, FrameMonitored, LogFileEvent, DuplicateMacIdMessage, SlaveOpened,
                                 InputChanged, SendRefused, ClosePort>;

inline constexpr std::string_view kLogFileName = "DNLOG.TXT";
inline constexpr std::string_view kPortNotOpenText = "Port not open, can not send";

class TRS_DeviceNet {
public:
    static constexpr Millis kTick{55};
    static constexpr int kCycleTicks = 350 / 55;  // 6
    static constexpr int kTimeoutTicks = 12;
    static constexpr Millis kCycle = kTick * kCycleTicks;
    static constexpr Millis kTimeout = kTick * kTimeoutTicks;

    explicit TRS_DeviceNet(canlink::CanFrameSink& sink);

    // ---- properties
    bool AutoOpenSlave() const { return m_autoOpenSlave; }
    void setAutoOpenSlave(bool on) { m_autoOpenSlave = on; }
    bool AutoCreateSlave() const { return m_autoCreateSlave; }  // stored only
    void setAutoCreateSlave(bool on) { m_autoCreateSlave = on; }
    bool Monitoring() const { return m_monitoring; }
    void setMonitoring(bool on) { m_monitoring = on; }
    int ComNumber() const { return m_comNumber; }
    void setComNumber(int n) { m_comNumber = n; }
    int Baud() const { return m_baud; }
    void setBaud(int baud) { m_baud = baud; }

    bool Logging() const { return m_logging; }
    void setLogging(bool on);
    TDeviceNetLogOptions LogOptions() const { return m_logOptions; }
    void setLogOptions(TDeviceNetLogOptions options);
    const std::string& LogFileName() const { return m_logFileName; }
    void setLogFileName(std::string_view name);
    const std::string& StateText() const { return m_stateText; }

    // ---- operations the application calls
    // The checks before the port opens. True when they passed: the owner opens the
    // converter link on ComNumber now and reports the outcome with portOpened().
    bool Initialize(Millis now);
    // The port's outcome: empty when it opened, else the error's message. Either way
    // the master counts as initialized; only an open port starts the cycle.
    void portOpened(std::string_view error, Millis now);
    // Stops the cycle, empties the list and, when the port is open, asks the owner to
    // close it (ClosePort).
    void Deinitialize();
    void AddSlave(TDeviceNetSlave& slave);
    void RemoveSlave(TDeviceNetSlave& slave);

    // ---- inputs from the transport
    // One complete frame from the converter link.
    void FrameReceived(const TCANMessage& msg, Millis now);
    // The link threw bytes away (a length byte outside 2..10 and the rest of its read):
    // narrated as an error text; the master keeps running.
    void linkDroppedBytes(std::uint8_t badLength, std::size_t dropped, Millis now);
    // The owner's timer fired; runs every deadline that is due by now.
    void onTime(Millis now);
    std::optional<Millis> nextDeadline() const;

    // ---- outcomes
    bb::EventQueue<MasterEvent>& events() { return m_events; }

    // ---- what the window and the tests look at
    bool Initialized() const { return m_initialized; }
    bool portOpen() const { return m_portOpen; }
    // False after Initialize failed to open the port: initialized, but no cycle runs.
    bool cycleRunning() const { return m_cycle.armed() || m_timeout.armed(); }
    const TCANMessage& LastRequest() const { return m_lastRequest; }
    const TDeviceNetSlaveList& slaves() const { return m_slaves; }
    TDeviceNetSlave* currentSlave() const { return m_current; }
    std::int32_t receivedFrames() const { return m_received; }
    std::int32_t cycleCount() const { return m_cycles; }

private:
    // timers
    void RestartCycle();
    void StartTimeout();
    void StopTimeout();
    void cycleFired();
    void timeoutFired();
    void timeoutOn(TDeviceNetSlave& slave);
    bool pollOverdue(TDeviceNetSlave& slave);

    // the cycle
    void ServiceSlave(std::size_t index);
    void AllocateSlave(TDeviceNetSlave& slave);
    void ReleaseSlave(TDeviceNetSlave& slave);
    void PollSlave(TDeviceNetSlave& slave);
    void SendPoll(TDeviceNetSlave& slave);
    void SendOutput(TDeviceNetSlave& slave);
    void sendPollFrames(TDeviceNetSlave& slave, std::span<const std::uint8_t> data);
    bool SendFrame(const TCANMessage& msg, bool remember);

    // receiving
    void HandleGroup1(TDeviceNetSlave* slave, const TCANMessage& msg, const DnClass& c);
    void HandleGroup2(TDeviceNetSlave* slave, const TCANMessage& msg, const DnClass& c);
    void HandleExplicitResponse(TDeviceNetSlave* slave, const TCANMessage& msg, std::uint8_t mac);
    bool openStepFailed(TDeviceNetSlave* slave, const TCANMessage& msg, std::uint8_t mac);
    void applicationAnswer(TDeviceNetSlave* slave, const TCANMessage& msg);
    void slaveOpened(TDeviceNetSlave& slave);
    void updateInput(TDeviceNetSlave& slave);

    // texts
    void Log(TDeviceNetLogOption option, std::string_view text);
    template <typename... Args>
    void logf(TDeviceNetLogOption option, const char* format, Args... args);
    void MonitorFrame(const TCANMessage& msg, bool sent);

    canlink::CanFrameSink& m_sink;
    bb::EventQueue<MasterEvent> m_events;
    bool m_autoOpenSlave = false;
    bool m_autoCreateSlave = false;
    bool m_monitoring = false;
    int m_comNumber = 0;
    int m_baud = 19200;
    bool m_initialized = false;
    bool m_portOpen = false;
    bool m_logging = false;
    bool m_logFileOpen = false;
    TDeviceNetLogOptions m_logOptions = kDefaultLogOptions;
    std::string m_logFileName{kLogFileName};
    std::string m_stateText;

    TDeviceNetSlaveList m_slaves;
    TDeviceNetSlave* m_current = nullptr;
    TDeviceNetSlave* m_timeoutSlave = nullptr;  // the slave the armed time-out waits for
    TCANMessage m_lastRequest;
    bool m_lastRequestAnswered = false;  // an explicit response came after LastRequest
    std::int32_t m_received = 0;
    std::int32_t m_cycles = 0;
    TDeviceNetMonitorInfo m_info;

    Millis m_now{0};
    bb::Deadline m_cycle;
    bb::Deadline m_timeout;
};

}  // namespace murvane
