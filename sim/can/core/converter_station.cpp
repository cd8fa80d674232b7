#include "sim/can/core/converter_station.h"

#include <algorithm>
#include <cstdio>

#include "canlink/core/converter_frame.h"

namespace cansim {

ConverterStation::ConverterStation(CanBus& bus, ConverterOptions options, Narrate narrate)
    : m_bus(bus),
      m_options(options),
      m_narrate(std::move(narrate)),
      m_parser([this](const TCANMessage& msg) {
          if (msg.ID > canlink::kMaxCanId) {
              ++m_stats.badIdFromHost;
              if (m_narrate)
                  m_narrate("identifier above 7FF from the tool, not sent");
              return;
          }
          ++m_stats.fromHost;
          m_bus.send(msg, this, m_now);
      })
{
    m_options.dropPercent = std::clamp(m_options.dropPercent, 0, 100);
    m_options.corruptEvery = std::max(0, m_options.corruptEvery);
}

void ConverterStation::onHostBytes(std::span<const std::uint8_t> bytes, Millis now)
{
    m_now = now;
    while (!bytes.empty()) {
        const auto r = m_parser.onRead(bytes);
        if (r.corrupted) {
            ++m_stats.corruptFromHost;
            if (m_narrate) {
                char line[96];
                std::snprintf(line, sizeof line, "corrupted converter frame from the tool (length byte %02X), %zu bytes dropped",
                              r.badLength, r.dropped);
                m_narrate(line);
            }
        }
        bytes = bytes.subspan(r.consumed);
    }
}

void ConverterStation::onFrame(CanBus&, const TCANMessage& msg, Millis now)
{
    if (m_out.size() + canlink::kMaxConverterFrame + 1 > kMaxQueuedBytes) {
        ++m_stats.overflow;
        return;
    }
    m_dropAccumulator += m_options.dropPercent;
    if (m_dropAccumulator >= 100) {
        m_dropAccumulator -= 100;
        ++m_stats.dropped;
        return;
    }
    if (m_options.corruptEvery > 0 && ++m_sinceCorrupt >= m_options.corruptEvery) {
        m_sinceCorrupt = 0;
        ++m_stats.corruptInjected;
        const std::uint8_t bad = kCorruptByte;
        queue(std::span(&bad, 1), now);
        m_lineFree += bitsAt(kCorruptGap);
    }
    ++m_stats.toHost;
    queue(canlink::encodeConverterFrame(msg).span(), now);
}

void ConverterStation::queue(std::span<const std::uint8_t> bytes, Millis now)
{
    const Bits byteBits = m_options.slowLine ? 10 : 0;
    m_lineFree = std::max(m_lineFree, bitsAt(now));
    for (std::uint8_t b : bytes) {
        // A byte may leave once the line has finished sending it.
        m_lineFree += byteBits;
        m_out.push_back({b, m_lineFree});
    }
}

std::optional<Millis> ConverterStation::nextDeadline() const
{
    if (m_out.empty())
        return std::nullopt;
    return millisAt(m_out.front().due);
}

std::size_t ConverterStation::takeOutput(Millis now, std::span<std::uint8_t> out)
{
    const Bits t = bitsAt(now);
    std::size_t n = 0;
    while (n < out.size() && !m_out.empty() && m_out.front().due <= t) {
        out[n++] = m_out.front().byte;
        m_out.pop_front();
    }
    return n;
}

}  // namespace cansim
