// can-sim's CANopen node with the dictionary an EDS or DCF describes: every entry
// with its default value (a DCF's ParameterValue first; $NODEID resolved for the
// node), its size by its data type, and writable where the file says rw, rwr, rww
// or wo. Strings and DOMAINs hold their default and take writes up to kVariableSize
// bytes (or their default's size, if longer).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/can/core/canopen_node.h"

namespace cansim {

constexpr std::size_t kVariableSize = 256;

// Empty with *error ("line 12: ..." or the entry whose default is no value of its
// type) when the file cannot be served.
std::optional<std::vector<ObjectSpec>> dictionaryFromEds(std::string_view text, std::uint8_t nodeId,
                                                          std::string* error);

}  // namespace cansim
