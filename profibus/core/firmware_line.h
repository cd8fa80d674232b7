// One line of the hidden firmware download's hex file: a line of at most 17
// characters is one leading character (the record mark) and then up to eight
// pairs of hex digits, a digit that is no hex digit counting as 0. Every pair gives
// a byte, the first one included. A longer line is skipped.
#pragma once

#include <optional>
#include <string_view>

#include "common/core/bytes.h"

namespace tolvik {

inline constexpr std::size_t kFirmwareLineMax = 17;

std::optional<bb::Bytes> DecodeFirmwareLine(std::string_view line);

}  // namespace tolvik
