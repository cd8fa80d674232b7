// Sarvik's hex echo of the user-data line. Unlike the other tools Sarvik shows one
// common text for every error: "Error in user data" when the line produced bytes
// before its error, else nothing.
#pragma once

#include "common/core/xstrings.h"

#include <QString>

#include <cstddef>

namespace sarvik {

inline constexpr std::size_t kEchoCut = 256;

// The echo of a line with an error (the message hook of the common echo).
QString ErrorEcho(const bb::UserDataResult& result);

}  // namespace sarvik
