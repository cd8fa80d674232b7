// A paced load: `piece` bytes every `period` seconds for `seconds`, through `write`
// (blocking until each piece is out), each piece due at its own time from the start so
// that a late one does not shift the rest. Returns the bytes written; a write that
// fails ends the load.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

namespace bench {

inline long long pacedWrite(const std::function<long(const char*, std::size_t)>& write, std::size_t piece,
                            double period, double seconds)
{
    using Clock = std::chrono::steady_clock;
    std::vector<char> chunk(piece);
    for (std::size_t i = 0; i < piece; ++i)
        chunk[i] = static_cast<char>('A' + i % 26);
    const long long pieces = static_cast<long long>(seconds / period + 0.5);
    const auto start = Clock::now();
    long long sent = 0;
    for (long long i = 0; i < pieces; ++i) {
        std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(
                                                  std::chrono::duration<double>(period * static_cast<double>(i))));
        std::size_t off = 0;
        while (off < piece) {
            const long k = write(chunk.data() + off, piece - off);
            if (k <= 0)
                return sent;
            off += static_cast<std::size_t>(k);
        }
        sent += static_cast<long long>(piece);
    }
    return sent;
}

}  // namespace bench
