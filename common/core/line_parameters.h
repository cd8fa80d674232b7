// The settings of a serial line: bit rate, data bits, stop bits and parity, and
// the parity names as the port settings pages show them. Plain values; the serial
// port adapter (common/io/serial_port.h) applies them to a device.
#pragma once

#include <string>
#include <string_view>

namespace bb {

enum class Parity { None, Even, Odd, Mark, Space };

struct LineParameters {
    int baudRate = 9600;
    int dataBits = 8;
    int stopBits = 1;
    Parity parity = Parity::None;
    bool operator==(const LineParameters&) const = default;
};

// Parity by the upper-cased text ("NONE", "EVEN", "ODD", "MARK", "SPACE");
// anything unknown is no parity.
Parity ParseParity(std::string_view text);
std::string ParityText(Parity p);

}  // namespace bb
