// The texts of the two port option pages turned into port parameters.
//
// The port text is "offline", a COM text ("COM3": the digits after the first three
// characters, at most two of them) or, where the platform names its ports by path,
// a device path such as "/dev/ttyUSB0". The line texts are taken as typed: an empty
// text means the default, a text that is no number fails the whole apply step.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sarvik {

enum class Parity { None, Even, Odd, Mark, Space };

struct LineParameters {
    int baudRate = 9600;
    int dataBits = 8;
    int stopBits = 1;
    Parity parity = Parity::None;
    bool operator==(const LineParameters&) const = default;
};

struct PortChoice {
    enum Kind { Offline, ComNumber, DevicePath, Invalid };
    Kind kind = Invalid;
    int number = 0;     // ComNumber: the n of COMn
    std::string path;   // DevicePath
};

struct PortTexts {
    std::string portNumber;
    std::string baudrate = "Baudrate";  // the design text of the combo box
    std::string stopBits;
    std::string dataBits;
    std::string parity;
};

PortChoice ParsePortText(std::string_view text);

// Parity by the upper-cased text; anything unknown is no parity.
Parity ParseParity(std::string_view text);
std::string ParityText(Parity p);

// nullopt when a text is not a value the port takes.
std::optional<LineParameters> ParseLineParameters(const PortTexts& texts);

// Plain decimal number with optional leading blanks; nullopt for anything else.
std::optional<long> ParseDecimal(std::string_view text);

}  // namespace sarvik
