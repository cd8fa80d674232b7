// One CAN frame as the tools hold it: an 11-bit identifier, up to 8 data bytes, no
// remote-request flag. The field names are the converter link's own (`ID`, `Len`,
// `Data`). Bytes at and beyond `Len` carry no meaning.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>

namespace canlink {

constexpr std::uint16_t kMaxCanId = 0x7FF;
constexpr std::uint8_t kMaxCanData = 8;

struct TCANMessage {
    std::uint16_t ID = 0;
    std::uint8_t Len = 0;
    std::array<std::uint8_t, kMaxCanData> Data{};

    // The valid data bytes; a Len above 8 (only a hostile caller sets one) is cut to 8.
    std::span<const std::uint8_t> bytes() const { return {Data.data(), Len > kMaxCanData ? kMaxCanData : Len}; }

    friend bool operator==(const TCANMessage& a, const TCANMessage& b)
    {
        if (a.ID != b.ID || a.Len != b.Len)
            return false;
        const auto x = a.bytes();
        const auto y = b.bytes();
        for (std::size_t i = 0; i < x.size(); ++i)
            if (x[i] != y[i])
                return false;
        return true;
    }
};

// A message from an identifier and its data; data beyond 8 bytes is cut off.
inline TCANMessage makeMessage(std::uint16_t id, std::span<const std::uint8_t> data)
{
    TCANMessage m;
    m.ID = id;
    m.Len = static_cast<std::uint8_t>(data.size() > kMaxCanData ? kMaxCanData : data.size());
    for (std::size_t i = 0; i < m.Len; ++i)
        m.Data[i] = data[i];
    return m;
}

inline TCANMessage makeMessage(std::uint16_t id, std::initializer_list<std::uint8_t> data)
{
    return makeMessage(id, std::span<const std::uint8_t>(data.begin(), data.size()));
}

}  // namespace canlink
