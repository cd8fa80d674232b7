// Dotted IPv4 text and the 32-bit address value (first number in the high byte),
// in the two readings the tools need: the lenient IpToLong that takes whatever an
// operator typed, and the strict ParseIpv4 that refuses anything but a.b.c.d.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bb {

// Reads the digits of each dot-separated group and ignores every other character;
// each group keeps its low byte, groups past the fourth are ignored and missing
// groups count as 0. Never fails: "DAddr" is 0.0.0.0.
std::uint32_t IpToLong(std::string_view text);
// "a.b.c.d" in decimal.
std::string LongToIp(std::uint32_t address);

// Exactly four dot-separated decimal numbers 0..255 (one to three digits each;
// blanks around the whole text allowed); empty for anything else.
std::optional<std::uint32_t> ParseIpv4(std::string_view text);

// True when both addresses lie in the same /24 network.
bool SameNetwork24(std::uint32_t a, std::uint32_t b);

}  // namespace bb
