#include "profibus/core/firmware_line.h"

#include "common/core/xstrings.h"

namespace tolvik {

std::optional<bb::Bytes> DecodeFirmwareLine(std::string_view line)
{
    if (line.size() > kFirmwareLineMax)
        return std::nullopt;
    bb::Bytes out;
    for (std::size_t i = 1; i + 1 < line.size(); i += 2)
        out.push_back(std::uint8_t(bb::HexDigitValue(char32_t(line[i])) * 16 + bb::HexDigitValue(char32_t(line[i + 1]))));
    return out;
}

}  // namespace tolvik
