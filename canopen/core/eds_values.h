// An object's value as the EDS describes it: the text shown beside an SDO result
// ("Vendor-ID = 0x000000BB") and a typed value checked and encoded for a write before
// anything is sent (access type, data type and size, low and high limit).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "canopen/core/eds_file.h"

namespace brisel {

// "<ParameterName> = <value>", the value decoded by the entry's data type; bytes that
// do not fit the type are shown as hex pairs with the type's name
// ("Vendor-ID = 01 02 (not a UNSIGNED32)"), an unknown type as hex pairs.
std::string describeValue(const EdsEntry& entry, std::span<const std::uint8_t> bytes);

struct TypedWrite {
    std::vector<std::uint8_t> bytes;
    std::string error;  // empty: the bytes go out; else why not, in words
    explicit operator bool() const { return error.empty(); }
};

// The bytes for writing `value` to index:sub, or the reason it is refused: an object
// the EDS does not hold, one that is read only or constant, a data type that has no
// typed values, a value the type does not take or an empty one, a value outside LowLimit..HighLimit
// ($NODEID in the limits stands for `nodeId`).
TypedWrite encodeTypedWrite(const EdsFile& eds, std::uint16_t index, std::uint8_t subIndex, std::string_view value,
                            std::optional<std::uint8_t> nodeId);

}  // namespace brisel
