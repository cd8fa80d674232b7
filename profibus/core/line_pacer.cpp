#include "profibus/core/line_pacer.h"

#include <algorithm>

#include "profibus/core/serial_timing.h"

namespace tolvik {

LinePacer::Micros LinePacer::bitsUs(std::int64_t bits) const
{
    return m_baud > 0 ? (bits * 1000000 + m_baud - 1) / m_baud : 0;
}

void LinePacer::wrote(std::size_t bytes, Micros now)
{
    const Micros start = m_end ? std::max(now, *m_end) : now;
    m_end = start + bitsUs(std::int64_t(bytes) * kBitsPerChar);
}

void LinePacer::heard(Micros now)
{
    m_end = m_end ? std::max(*m_end, now) : now;
}

LinePacer::Micros LinePacer::readyAt() const
{
    return m_end ? *m_end + bitsUs(kSyncBits) : 0;
}

}  // namespace tolvik
