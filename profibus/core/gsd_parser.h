// Reads a GSD file into a GsdDevice. Keywords are taken without regard to case;
// numbers are decimal or hex (0x/0X); lists of bytes are separated by commas or
// blanks; the blocks PrmText, ExtUserPrmData, Module, UnitDiagArea and
// SlotDefinition each end at their End keyword. A keyword the master does not use
// is passed over with its value unread. The first thing that does not follow the
// format stops the reading with an error that names the line and what was expected.
#pragma once

#include <string>
#include <string_view>

#include "profibus/core/gsd_device.h"

namespace tolvik {

struct GsdRead {
    GsdDevice device;     // what was read up to an error
    std::string error;    // empty when the whole file was read
    std::size_t charactersRead = 0;
    bool ok() const { return error.empty(); }
};

GsdRead ReadGsd(std::string_view text);

}  // namespace tolvik
