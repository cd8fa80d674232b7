// A short text built in a fixed buffer: the analyzer's descriptions and the master's
// state texts are made for every frame, so they must not allocate. Appends beyond
// the capacity are cut off (the longest description is well under it).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace murvane {

class FixedText {
public:
    static constexpr std::size_t kCapacity = 240;

    void clear() { m_size = 0; }
    void append(std::string_view s)
    {
        for (char c : s) {
            if (m_size == kCapacity)
                return;
            m_buf[m_size++] = c;
        }
    }
    void appendDecimal(std::uint32_t v)
    {
        char digits[10];
        std::size_t n = 0;
        do {
            digits[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v != 0);
        while (n > 0)
            append(std::string_view(&digits[--n], 1));
    }
    // Two uppercase hexadecimal digits.
    void appendHexByte(std::uint8_t b)
    {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        const char pair[2] = {kDigits[b >> 4], kDigits[b & 0x0F]};
        append(std::string_view(pair, 2));
    }

    std::string_view view() const { return {m_buf.data(), m_size}; }
    std::string str() const { return std::string(view()); }
    bool empty() const { return m_size == 0; }

private:
    std::array<char, kCapacity> m_buf{};
    std::size_t m_size = 0;
};

}  // namespace murvane
