#include "serial/core/receive_framer.h"

#include <algorithm>
#include <utility>

namespace sarvik {

ReceiveFramer::ReceiveFramer(Sink sink, int delayIndex)
    : m_sink(std::move(sink)), m_delay(std::max(0, delayIndex)), m_silence(m_delay + 1)
{
}

void ReceiveFramer::setDelayIndex(int d)
{
    m_delay = std::max(0, d);
    m_silence = m_delay + 1;
    // With d = 0 every chunk is a telegram of its own; a telegram half collected under
    // the former delay would otherwise be overwritten by the next chunk or, after
    // switching back, glued to bytes that arrived much later.
    if (m_delay == 0)
        m_pending.clear();
}

void ReceiveFramer::onChunk(bb::ByteSpan chunk)
{
    if (chunk.empty())
        return;
    if (m_delay == 0) {
        m_pending.assign(chunk.begin(), chunk.end());
        close(kHexCut);
        return;
    }
    m_silence = 0;
    m_pending.insert(m_pending.end(), chunk.begin(), chunk.end());
    if (m_pending.size() > kCloseAbove)
        close(kLongHexCut);
}

void ReceiveFramer::onTick()
{
    if (m_delay == 0)
        return;
    if (m_silence == m_delay && !m_pending.empty())
        close(kHexCut);
    if (m_silence < m_delay + 1)
        ++m_silence;
}

void ReceiveFramer::closePending()
{
    if (!m_pending.empty())
        close(kHexCut);
}

void ReceiveFramer::reset()
{
    m_pending.clear();
    m_silence = m_delay + 1;
}

void ReceiveFramer::close(std::size_t hexCut)
{
    Telegram t;
    t.bytes = std::move(m_pending);
    t.hexCut = hexCut;
    m_pending.clear();
    // The data view keeps at most its buffer's worth; the list entry counts every byte.
    const std::size_t kept = std::min(t.bytes.size(), kDataViewCapacity);
    m_dataView.assign(t.bytes.begin(), t.bytes.begin() + static_cast<std::ptrdiff_t>(kept));
    if (m_sink)
        m_sink(t);
}

}  // namespace sarvik
