// `TRS_DeviceNet`: a small DeviceNet master (scanner) for the slaves registered with
// it. It brings each slave into I/O exchange over the Predefined Master/Slave
// Connection Set (Allocate, expected packet rates, connection sizes) and then polls
// it, with fragmentation both ways; it narrates every step as a state text and
// offers every frame, with the analyzer's description, to a monitor.
//
// An engine: it owns no port, no timer and no clock. The transport hands in received
// converter bytes (onRead) or frames (FrameReceived) and the time; the master hands
// out frames to send, state texts, log-file lines and events, and says when it next
// wants onTime(). The serial component's 55 ms tick timers become two deadlines:
// the cycle (6 ticks, about 330 ms) and the time-out (12 ticks, about 660 ms).
//
// Not here: opening the serial port (the transport does that through the Port hooks),
// writing the log file (the transport opens, appends and closes it on the LogFile
// events, and puts the local time and a tab before each line), the window.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "canlink/core/can_message.h"
#include "canlink/core/converter_parser.h"
#include "devicenet/core/devicenet_slave.h"
#include "devicenet/core/fixed_text.h"
#include "devicenet/core/message_analyzer.h"

namespace murvane {

using Millis = std::chrono::milliseconds;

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

// What the transport does with the log file "DNLOG.TXT".
struct LogFileEvent {
    enum Kind { Open, Line, Close };
    Kind kind;
    std::string_view text;  // Open: the file name; Line: the state text
};

// Counts of what the receive parser threw away: the line is bad when these grow.
struct LinkStats {
    std::uint64_t corruptedReads = 0;  // reads that met a length byte outside 2..10
    std::uint64_t droppedBytes = 0;    // that byte and the rest of its read
};

inline constexpr std::string_view kLogFileName = "DNLOG.TXT";
inline constexpr std::string_view kPortNotOpenText = "Port not open, can not send";

class TRS_DeviceNet {
public:
    static constexpr Millis kTick{55};
    static constexpr int kCycleTicks = 350 / 55;  // 6
    static constexpr int kTimeoutTicks = 12;
    static constexpr Millis kCycle = kTick * kCycleTicks;
    static constexpr Millis kTimeout = kTick * kTimeoutTicks;

    // The transport's port. open() returns the error's message, or empty on success.
    struct Port {
        std::function<std::string(int comNumber, int baud)> open;
        std::function<void()> close;
        std::function<void(const TCANMessage&)> write;  // one converter frame
    };

    explicit TRS_DeviceNet(Port port);

    // ---- properties
    bool AutoOpenSlave = false;
    bool AutoCreateSlave = false;  // stored only
    bool Monitoring = false;
    int ComNumber = 0;
    int Baud = 19200;

    bool Logging() const { return m_logging; }
    void setLogging(bool on);
    TDeviceNetLogOptions LogOptions() const { return m_logOptions; }
    void setLogOptions(TDeviceNetLogOptions options);
    const std::string& LogFileName() const { return m_logFileName; }
    void setLogFileName(std::string_view name);
    const std::string& StateText() const { return m_stateText; }

    // ---- events
    std::function<void(const std::string& stateText)> OnStateChange;
    std::function<void(const TDeviceNetMonitorInfo&)> OnMonitor;
    std::function<void(std::uint8_t mac)> OnDupMaclicateIDMessage;
    std::function<void(const LogFileEvent&)> OnLogFile;
    // A frame could not be sent: the port is closed (kPortNotOpenText).
    std::function<void(std::string_view)> OnError;

    // ---- operations the application calls
    void Initialize(Millis now);
    void Deinitialize();
    void AddSlave(TDeviceNetSlave& slave);
    void RemoveSlave(TDeviceNetSlave& slave);

    // ---- inputs from the transport
    // Converter bytes as they arrive; taken in reads of at most 100 bytes, as the
    // serial component delivers them. A corrupted length byte drops the rest of its
    // read, is counted in linkStats() and narrated; the master keeps running.
    void onRead(std::span<const std::uint8_t> bytes, Millis now);
    // One complete frame from the bus.
    void FrameReceived(const TCANMessage& msg, Millis now);
    // The transport's timer fired; runs every deadline that is due by now.
    void onTime(Millis now);
    std::optional<Millis> nextDeadline() const;

    // ---- what the window and the tests look at
    bool Initialized() const { return m_initialized; }
    // False after Initialize failed to open the port: initialized, but no cycle runs.
    bool cycleRunning() const { return m_cycleAt.has_value() || m_timeoutAt.has_value(); }
    const TCANMessage& LastRequest() const { return m_lastRequest; }
    const TDeviceNetSlaveList& slaves() const { return m_slaves; }
    TDeviceNetSlave* currentSlave() const { return m_current; }
    std::int32_t receivedFrames() const { return m_received; }
    std::int32_t cycleCount() const { return m_cycles; }
    const LinkStats& linkStats() const { return m_linkStats; }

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

    // texts
    void Log(TDeviceNetLogOption option, std::string_view text);
    template <typename... Args>
    void logf(TDeviceNetLogOption option, const char* format, Args... args);
    void MonitorFrame(const TCANMessage& msg, bool sent);

    Port m_port;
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
    canlink::ConverterParser m_parser;
    std::int32_t m_received = 0;
    std::int32_t m_cycles = 0;
    LinkStats m_linkStats;
    TDeviceNetMonitorInfo m_info;

    Millis m_now{0};
    std::optional<Millis> m_cycleAt;
    std::optional<Millis> m_timeoutAt;
};

}  // namespace murvane
