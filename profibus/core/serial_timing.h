// The timing of the FDL master on a serial line, from the baud rate: every
// character is 11 bits on the wire (start, 8 data, even parity, stop), a request
// needs 33 bit times of idle line before it (the synchronization time), and the
// slot time must cover a slave's reaction, the longest answer and the latency of a
// USB adapter, which is far longer than the bus's own slot time.
#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "profibus/core/dp_driver.h"

namespace tolvik {

// The PROFIBUS DP baud rates up to what a serial adapter can reach.
inline constexpr std::array<int, 7> kProfibusBaudRates{9600, 19200, 45450, 93750, 187500, 500000, 1500000};
inline constexpr int kBitsPerChar = 11;
inline constexpr int kSyncBits = 33;
// A slave answers within max_TSDR; 60 to 150 bit times at the lower rates.
inline constexpr int kMaxTsdrBits = 150;
// What a USB serial adapter adds on the way in (its latency timer) and on the way out.
inline constexpr int kAdapterLatencyMs = 20;
// The GAP update: one address asked every 10 token rotations of the lone master
// (SerialLink passes itself the token every 100 ms). Its answer is one SD1 telegram.
inline constexpr int kGapUpdateMs = 1000;
inline constexpr std::size_t kFdlStatusAnswerBytes = 6;

bool IsProfibusBaudRate(int baud);
// The text as typed in the settings; nothing when it is no PROFIBUS rate.
std::optional<int> ParseBaudRate(const std::string& text);

// Microseconds `bits` take on the wire.
double BitTimeUs(int bits, int baud);
// Microseconds a telegram of `bytes` characters takes on the wire.
double TelegramTimeUs(std::size_t bytes, int baud);

// The driver's slot time, retries and cycle for the rate.
DriverTiming SerialDriverTiming(int baud);

}  // namespace tolvik
