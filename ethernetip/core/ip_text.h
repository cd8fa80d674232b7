// Dotted IPv4 text to a 32-bit value (first number in the high byte) and back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace gristel {

// Reads the digits of each dot-separated group and ignores every other character;
// groups past the fourth are ignored, missing groups count as 0.
std::uint32_t IpToLong(std::string_view text);
std::string LongToIp(std::uint32_t address);
// True when both addresses lie in the same /24 network.
bool SameNetwork24(std::uint32_t a, std::uint32_t b);

}  // namespace gristel
