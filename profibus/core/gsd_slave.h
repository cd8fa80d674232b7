// A DP slave model as its GSD file describes it, with modules plugged into its
// slots: it takes a Set_Prm only with the file's Ident_Number and the user parameter
// length of its station and modules, and a Chk_Cfg only with the identifier bytes
// of the modules plugged, in slot order, as a real slave does.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "profibus/core/dp_slave.h"
#include "profibus/core/gsd_device.h"

namespace tolvik {

// Without plugged modules the file's first module is plugged into slot 1. Nothing
// (and why) when the modules are not the file's or the device cannot take them.
std::optional<SlaveSettings> SlaveFromGsd(const GsdDevice& device, std::vector<std::string> plugged,
                                          std::uint8_t address, std::string* error);

}  // namespace tolvik
