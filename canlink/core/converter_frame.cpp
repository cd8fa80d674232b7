#include "canlink/core/converter_frame.h"

namespace canlink {

ConverterFrame encodeConverterFrame(const TCANMessage& msg)
{
    ConverterFrame f;
    const auto data = msg.bytes();
    f.buffer[0] = static_cast<std::uint8_t>(data.size() + 2);
    f.buffer[1] = static_cast<std::uint8_t>((msg.ID & 0x700) >> 8);
    f.buffer[2] = static_cast<std::uint8_t>(msg.ID & 0xFF);
    for (std::size_t i = 0; i < data.size(); ++i)
        f.buffer[kConverterHeader + i] = data[i];
    f.size = static_cast<std::uint8_t>(kConverterHeader + data.size());
    return f;
}

}  // namespace canlink
