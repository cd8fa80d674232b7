// The fuzz input read as a script, one byte per choice: targets that drive an engine
// through a sequence of steps take their steps and values from it. Past the end
// every byte reads as 0, so a script never runs short in the middle of a step.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace fuzz {

struct Script {
    std::span<const std::uint8_t> in;

    bool empty() const { return in.empty(); }
    std::uint8_t byte()
    {
        if (in.empty())
            return 0;
        const std::uint8_t b = in[0];
        in = in.subspan(1);
        return b;
    }
    // Two bytes, high first.
    std::uint16_t u16()
    {
        const std::uint8_t high = byte();
        return static_cast<std::uint16_t>(high << 8 | byte());
    }
    // The next n bytes, or fewer at the end.
    std::span<const std::uint8_t> bytes(std::size_t n)
    {
        n = std::min(n, in.size());
        const auto out = in.first(n);
        in = in.subspan(n);
        return out;
    }
};

}  // namespace fuzz
