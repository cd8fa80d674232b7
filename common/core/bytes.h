// The suite's two byte types: a read-only view of bytes that cores take and hand
// out, and an owned, growable block of bytes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace bb {

using ByteSpan = std::span<const std::uint8_t>;
using Bytes = std::vector<std::uint8_t>;

}  // namespace bb
