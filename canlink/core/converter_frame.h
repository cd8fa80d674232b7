// The converter frame: one CAN frame on the serial line to the RS-CAN-PC-Adapter.
//
//   offset 0    L           Len + 2 (2..10)
//   offset 1    ID high     identifier bits 10..8; on sending the upper five bits are 0
//   offset 2    ID low      identifier bits 7..0
//   offset 3..  data        Len bytes
//
// No start marker, escaping, checksum or acknowledgement: the length byte is all the
// receiver has to find the next frame. This file only encodes; converter_parser.h reads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "canlink/core/can_message.h"

namespace canlink {

constexpr std::size_t kConverterHeader = 3;
constexpr std::size_t kMaxConverterFrame = kConverterHeader + kMaxCanData;  // 11
constexpr std::uint8_t kMinLengthByte = 2;
constexpr std::uint8_t kMaxLengthByte = 10;

// A frame built in a fixed buffer; span() is what goes on the line.
struct ConverterFrame {
    std::array<std::uint8_t, kMaxConverterFrame> buffer{};
    std::uint8_t size = 0;

    std::span<const std::uint8_t> span() const { return {buffer.data(), size}; }
};

// Identifier bits above 10 are not sent (0x0FFF goes out with 0x07 as its high byte);
// a Len above 8 is cut to 8, so the frame never outgrows its 11 bytes.
ConverterFrame encodeConverterFrame(const TCANMessage& msg);

}  // namespace canlink
