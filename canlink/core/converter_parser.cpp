#include "canlink/core/converter_parser.h"

#include <utility>

#include "canlink/core/converter_frame.h"

namespace canlink {

ConverterParser::ConverterParser(FrameSink sink) : m_sink(std::move(sink)) {}

void ConverterParser::reset()
{
    m_counter = 0;
}

ConverterParser::ReadResult ConverterParser::onRead(std::span<const std::uint8_t> read)
{
    ReadResult r;
    const std::span<const std::uint8_t> taken = read.first(readSize(read.size()));
    r.consumed = taken.size();
    for (std::size_t i = 0; i < taken.size(); ++i) {
        const std::uint8_t b = taken[i];
        if (m_counter == 0) {
            if (b < kMinLengthByte || b > kMaxLengthByte) {
                r.corrupted = true;
                r.badLength = b;
                r.dropped = taken.size() - i - 1;
                return r;
            }
            m_msg.Len = static_cast<std::uint8_t>(b - 2);
        } else if (m_counter == 1) {
            m_msg.ID = b;
        } else if (m_counter == 2) {
            // High byte first; it is not masked here, so a peer may hand up an ID above 0x7FF.
            m_msg.ID = static_cast<std::uint16_t>(m_msg.ID * 256 + b);
        } else {
            m_msg.Data[m_counter - kConverterHeader] = b;
        }
        if (m_counter == std::size_t{m_msg.Len} + 2) {
            // Back to 0 before the sink runs, so a sink that throws leaves a clean state.
            m_counter = 0;
            ++r.frames;
            if (m_sink)
                m_sink(m_msg);
        } else {
            ++m_counter;
        }
    }
    return r;
}

}  // namespace canlink
