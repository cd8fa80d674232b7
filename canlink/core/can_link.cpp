#include "canlink/core/can_link.h"

#include <utility>

#include "canlink/core/converter_frame.h"

namespace canlink {

CanLink::CanLink(Writer writer)
    : m_writer(std::move(writer)), m_parser([this](const TCANMessage& m) { deliver(m); })
{
}

bool CanLink::sendMessage(const TCANMessage& msg)
{
    if (!m_open)
        return false;
    const ConverterFrame frame = encodeConverterFrame(msg);
    // The monitor sees the frame before its bytes go out, as the link always did.
    if (m_monitoring && m_onMonitor)
        m_onMonitor(msg);
    if (m_writer)
        m_writer(frame.span());
    return true;
}

ConverterParser::ReadResult CanLink::onRead(std::span<const std::uint8_t> read)
{
    const auto r = m_parser.onRead(read);
    if (r.corrupted) {
        ++m_stats.corruptedReads;
        m_stats.droppedBytes += 1 + r.dropped;
    }
    return r;
}

void CanLink::deliver(const TCANMessage& msg)
{
    if (m_onReceive)
        m_onReceive(msg);
    if (m_monitoring && m_onMonitor)
        m_onMonitor(msg);
}

}  // namespace canlink
