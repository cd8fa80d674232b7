#include "profibus/core/serial_timing.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "profibus/core/fdl_telegram.h"

namespace tolvik {

bool IsProfibusBaudRate(int baud)
{
    return std::find(kProfibusBaudRates.begin(), kProfibusBaudRates.end(), baud) != kProfibusBaudRates.end();
}

std::optional<int> ParseBaudRate(const std::string& text)
{
    if (text.empty() || text.size() > 8 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const int baud = std::stoi(text);
    if (!IsProfibusBaudRate(baud))
        return std::nullopt;
    return baud;
}

double BitTimeUs(int bits, int baud)
{
    return double(bits) * 1e6 / double(baud);
}

double TelegramTimeUs(std::size_t bytes, int baud)
{
    return BitTimeUs(int(bytes) * kBitsPerChar, baud);
}

DriverTiming SerialDriverTiming(int baud)
{
    DriverTiming t;
    // The whole longest answer must have arrived before the slot time runs out: the
    // driver takes an answer when its last byte is in.
    const double answerUs = BitTimeUs(kMaxTsdrBits, baud) + TelegramTimeUs(fdl::kMaxTelegram, baud);
    t.slotTimeMs = int(std::ceil(answerUs / 1000.0)) + kAdapterLatencyMs;
    t.retries = 1;
    // The cycle runs as fast as the line allows: the next request waits for the
    // synchronization time only, which the FDL link keeps as a deadline (whole
    // milliseconds: the time the engines run on).
    t.cycleMs = 0;
    t.syncIdleMs = int(std::ceil(BitTimeUs(kSyncBits, baud) / 1000.0));
    t.restartMs = 100;
    // Silence at an address of the GAP costs the short answer's slot time only.
    t.gapUpdateMs = kGapUpdateMs;
    t.gapSlotTimeMs =
        int(std::ceil((BitTimeUs(kMaxTsdrBits, baud) + TelegramTimeUs(kFdlStatusAnswerBytes, baud)) / 1000.0)) +
        kAdapterLatencyMs;
    return t;
}

}  // namespace tolvik
