// When Send may hand the user data to the connection: the line evaluates without
// error and to exactly the O->T size. The window enables Send by it and the
// headless runner refuses a line by it; both show the same length text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace gristel {

bool SendAllowed(int evaluationCode, std::size_t length, std::uint16_t otSize);

// "data length ok", or "wrong data length (3<>8)".
std::string DataLengthText(int evaluationCode, std::size_t length, std::uint16_t otSize);

}  // namespace gristel
