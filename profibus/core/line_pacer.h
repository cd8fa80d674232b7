// When the next telegram may go on a serial PROFIBUS line: every telegram, the
// token included, needs the synchronization time (33 idle bit times) after the end
// of the one before it, sent or received. A telegram handed to the adapter leaves
// it once those before it have, its characters taking 11 bit times each, so the
// pacer knows when the line falls idle without asking the adapter.
//
// Engine shape: time (microseconds of the steady clock) is passed in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tolvik {

class LinePacer {
public:
    using Micros = std::int64_t;

    explicit LinePacer(int baud) : m_baud(baud) {}

    // A telegram of `bytes` characters handed to the adapter at `now`.
    void wrote(std::size_t bytes, Micros now);
    // A character heard at `now`: the line was busy until then.
    void heard(Micros now);
    // The line is idle from here on (nothing written or heard yet).
    std::optional<Micros> lineIdleFrom() const { return m_end; }
    // The earliest time the next telegram may be handed to the adapter.
    Micros readyAt() const;
    // Bit times as microseconds at this rate, rounded up.
    Micros bitsUs(std::int64_t bits) const;

private:
    int m_baud;
    std::optional<Micros> m_end;
};

}  // namespace tolvik
