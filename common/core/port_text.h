// Which serial port a port text names, as every settings page with a port box
// reads it: "offline", a COM text ("COM3": the digits after the first three
// characters, at most two of them) or, where the platform names its ports by
// path, a device path such as "/dev/ttyUSB0" or "./ttyV0". Which device a COM number stands
// for is the io layer's business (common/io/port_names.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace bb {

struct PortChoice {
    enum Kind { Offline, ComNumber, DevicePath, Invalid };
    Kind kind = Invalid;
    int number = 0;     // ComNumber: the n of COMn
    std::string path;   // DevicePath
};

PortChoice ParsePortText(std::string_view text);

// Plain decimal number with optional leading blanks and sign; nullopt for anything
// else, and for values far beyond any port parameter.
std::optional<long> ParseDecimal(std::string_view text);

}  // namespace bb
