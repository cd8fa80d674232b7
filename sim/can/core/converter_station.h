// The RS-CAN-PC-Adapter as a station on the simulated bus: its serial side speaks
// the converter frame to the tool, its CAN side puts the tool's frames on the bus and
// hands every frame of the other stations back to the tool.
//
// Owns no port and no clock. Bytes from the tool come in through onHostBytes(); bytes
// for the tool wait in a queue, each with the time it may leave, and takeOutput()
// hands out those that are due. The line faults a test may want:
// - slowLine: bytes leave at 38400 bit/s, 8N1 (10 bits a byte, about 3.8 bytes/ms);
// - dropPercent: that share of the frames for the tool is lost (spread evenly,
//   deterministic: 50 drops every second frame);
// - corruptEvery N: before every Nth frame for the tool a byte that is no valid length
//   byte goes out, alone, with a pause of kCorruptGap after it, so the tool sees it in
//   a read of its own and can find the next frame again.
// A frame from the tool with an identifier above 0x7FF has no place on an 11-bit bus
// and is counted, not sent. When the tool stops reading, at most kMaxQueuedBytes wait
// for it; further frames are lost (counted as overflow), as in a real converter.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <string>

#include "canlink/core/converter_parser.h"
#include "sim/can/core/can_bus.h"

namespace cansim {

struct ConverterOptions {
    bool slowLine = false;
    int dropPercent = 0;   // 0..100
    int corruptEvery = 0;  // 0: never
};

struct ConverterStats {
    std::uint64_t fromHost = 0;        // frames the tool sent that went on the bus
    std::uint64_t toHost = 0;          // frames queued for the tool
    std::uint64_t dropped = 0;         // frames for the tool thrown away (dropPercent)
    std::uint64_t corruptInjected = 0;
    std::uint64_t corruptFromHost = 0; // bad length bytes from the tool
    std::uint64_t badIdFromHost = 0;
    std::uint64_t overflow = 0;        // frames lost because the tool did not read
};

class ConverterStation : public CanStation {
public:
    static constexpr std::uint8_t kCorruptByte = 0xEE;
    static constexpr Millis kCorruptGap{20};
    static constexpr int kLineBaud = 38400;
    static constexpr std::size_t kMaxQueuedBytes = 65536;

    using Narrate = std::function<void(const std::string&)>;

    ConverterStation(CanBus& bus, ConverterOptions options, Narrate narrate = {});

    // Bytes the tool wrote; any amount (the converter reads in the parser's 100-byte steps).
    void onHostBytes(std::span<const std::uint8_t> bytes, Millis now);

    void onFrame(CanBus& bus, const TCANMessage& msg, Millis now) override;
    std::optional<Millis> nextDeadline() const override;

    // Moves the bytes that are due by now into out; returns how many.
    std::size_t takeOutput(Millis now, std::span<std::uint8_t> out);
    std::size_t queuedBytes() const { return m_out.size(); }
    const ConverterStats& stats() const { return m_stats; }

private:
    // Line time in bit times (1/38400 s), so pacing stays exact over long runs.
    using Bits = std::int64_t;
    static Bits bitsAt(Millis t) { return t.count() * kLineBaud / 1000; }
    static Millis millisAt(Bits b) { return Millis((b * 1000 + kLineBaud - 1) / kLineBaud); }

    void queue(std::span<const std::uint8_t> bytes, Millis now);

    struct OutByte {
        std::uint8_t byte;
        Bits due;
    };
    CanBus& m_bus;
    ConverterOptions m_options;
    Narrate m_narrate;
    canlink::ConverterParser m_parser;
    Millis m_now{0};
    std::deque<OutByte> m_out;
    Bits m_lineFree = 0;  // when the line can start the next byte
    int m_dropAccumulator = 0;
    int m_sinceCorrupt = 0;
    ConverterStats m_stats;
};

}  // namespace cansim
