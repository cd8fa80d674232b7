// Hex text to bytes for test vectors written as "65 00 04 00 ...".
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace gristel::test {

inline std::vector<std::uint8_t> Hex(const std::string& text)
{
    std::vector<std::uint8_t> out;
    std::istringstream in(text);
    std::string tok;
    while (in >> tok)
        out.push_back(std::uint8_t(std::stoul(tok, nullptr, 16)));
    return out;
}

template <typename C>
std::vector<std::uint8_t> Vec(const C& c)
{
    return std::vector<std::uint8_t>(c.begin(), c.end());
}

}  // namespace gristel::test
