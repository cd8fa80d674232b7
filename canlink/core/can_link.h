// The converter link's rules without the port (what TRS_CAN does around the serial
// port component): the open/closed state and its texts, sending through the frame
// encoder with the monitor before the write, and the receive path that hands each
// frame first to OnReceive and then, when monitoring is on, to OnMonitor.
//
// The transport (a Qt serial port, or a test) tells the link when its port opens
// or closes, supplies the write, and feeds reads. Errors are returned, not raised:
// the caller shows kPortNotOpenText / kCorruptedText as the tool's error display does.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "canlink/core/can_message.h"
#include "canlink/core/converter_parser.h"

namespace canlink {

// The serial line to the converter: 38400 8N1, no flow control, 4096-byte buffers.
constexpr int kLineBaud = 38400;
constexpr int kLineBufferSize = 4096;
constexpr int kDefaultBaud = 19200;  // TRS_CAN's property default; the tools set 38400 before opening

inline constexpr std::string_view kPortNotOpenText = "Port not open, can not send";
inline constexpr std::string_view kPortOpenState = "Port open";
inline constexpr std::string_view kPortNotOpenState = "Port not open";

// What the receive parser threw away since the link was made: the line is bad when
// these grow.
struct LinkStats {
    std::uint64_t corruptedReads = 0;  // reads that met a length byte outside 2..10
    std::uint64_t droppedBytes = 0;    // that byte and the rest of its read
};

class CanLink {
public:
    using Writer = std::function<void(std::span<const std::uint8_t>)>;
    using FrameEvent = std::function<void(const TCANMessage&)>;

    explicit CanLink(Writer writer);

    void setOnReceive(FrameEvent e) { m_onReceive = std::move(e); }
    void setOnMonitor(FrameEvent e) { m_onMonitor = std::move(e); }
    void setMonitoring(bool on) { m_monitoring = on; }
    bool monitoring() const { return m_monitoring; }

    // The transport reports its port's state; the parser state is kept across a close.
    void setPortOpen(bool open) { m_open = open; }
    bool portOpen() const { return m_open; }
    std::string_view state() const { return m_open ? kPortOpenState : kPortNotOpenState; }

    // False when the port is closed: nothing is written and no monitor event fires.
    bool sendMessage(const TCANMessage& msg);

    // One data-available notification's read (at most ConverterParser::kMaxRead bytes are taken).
    ConverterParser::ReadResult onRead(std::span<const std::uint8_t> read);
    void resetReceiver() { m_parser.reset(); }
    const ConverterParser& parser() const { return m_parser; }
    const LinkStats& stats() const { return m_stats; }

private:
    void deliver(const TCANMessage& msg);

    Writer m_writer;
    FrameEvent m_onReceive;
    FrameEvent m_onMonitor;
    bool m_monitoring = false;
    bool m_open = false;
    ConverterParser m_parser;
    LinkStats m_stats;
};

}  // namespace canlink
