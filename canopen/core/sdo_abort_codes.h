// The CANopen SDO abort codes (CiA 301) in words, for the "Info" page after
// "Error during SDO-Transfer".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brisel {

// The standard's wording; "Unknown abort code" for a code it does not define.
std::string_view sdoAbortText(std::uint32_t code);

// The code as the standard writes it: "0602 0000".
std::string sdoAbortCodeText(std::uint32_t code);

}  // namespace brisel
