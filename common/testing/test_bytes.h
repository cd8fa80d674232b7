// Bytes for test vectors: Hex("65 00 04 00") and Vec(any byte range) both give a
// std::vector that GoogleTest compares and prints element by element.
#pragma once

#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace bb::test {

// Whitespace-separated hex bytes; a token that is not hex throws, so a mistyped
// vector fails its test instead of comparing against a shorter one.
inline std::vector<std::uint8_t> Hex(const std::string& text)
{
    std::vector<std::uint8_t> out;
    std::istringstream in(text);
    std::string tok;
    while (in >> tok) {
        std::size_t used = 0;
        const unsigned long v = std::stoul(tok, &used, 16);
        if (used != tok.size() || v > 0xFF)
            throw std::invalid_argument("not a hex byte: " + tok);
        out.push_back(std::uint8_t(v));
    }
    return out;
}

template <typename C>
std::vector<std::uint8_t> Vec(const C& c)
{
    return std::vector<std::uint8_t>(c.begin(), c.end());
}

}  // namespace bb::test
