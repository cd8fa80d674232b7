// Hex text to bytes for test vectors written as "04 00 00 01 00".
#pragma once

#include <cstdint>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace canlink::test {

inline std::vector<std::uint8_t> Hex(const std::string& text)
{
    std::vector<std::uint8_t> out;
    std::istringstream in(text);
    std::string tok;
    while (in >> tok)
        out.push_back(static_cast<std::uint8_t>(std::stoul(tok, nullptr, 16)));
    return out;
}

inline std::vector<std::uint8_t> Vec(std::span<const std::uint8_t> s)
{
    return {s.begin(), s.end()};
}

}  // namespace canlink::test
