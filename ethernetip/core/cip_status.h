// Plain-word meanings of CIP general status codes and of the common connection
// manager extended status codes, for the line that follows a rejected Forward Open.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace gristel {

// Meaning of a general status (0x01..0x1F); an empty text for codes not in the table.
std::string GeneralStatusText(std::uint8_t status);
// Meaning of a connection manager extended status; empty for codes not in the table.
std::string ExtendedStatusText(std::uint16_t status);
// The explanatory line: "General status 0x01: connection failure; extended status
// 0x0315: invalid segment in the connection path". An adapter that rejects an O->T
// (0x0127) or T->O (0x0128) size names the connection size it expects in a second
// status word; the line then gives it and the data size it stands for.
std::string ForwardOpenErrorExplanation(std::uint8_t general, std::optional<std::uint16_t> extended,
                                        std::optional<std::uint16_t> second = std::nullopt);

}  // namespace gristel
