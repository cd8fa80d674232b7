// Line errors (framing, parity, overrun, break) seen as growth of the serial
// driver's error counters. The io layer reads the counters from the operating
// system on every tick; this class only compares two readings.
#pragma once

#include <cstdint>
#include <optional>

namespace bb {

struct LineErrorCounters {
    std::uint32_t frame = 0, parity = 0, overrun = 0, brk = 0, bufferOverrun = 0;

    bool operator==(const LineErrorCounters&) const = default;
};

class LineErrorWatch {
public:
    // The first reading is the baseline; later readings report true when any
    // counter has moved (a wrap-around counts as movement too).
    bool update(const LineErrorCounters& now);
    void reset() { m_last.reset(); }

private:
    std::optional<LineErrorCounters> m_last;
};

}  // namespace bb
