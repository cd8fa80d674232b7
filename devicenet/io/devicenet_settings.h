// The converter settings of TFeldbus, Murvane's settings dialog, as it holds them:
// the serial port of the RS-CAN-PC-Adapter and the bit-rate text. The line always
// runs at 38400 bit/s; the bit-rate text is kept and stored, never applied.
// Storage lives in devicenet/ui/feldbus_settings_store.*.
#pragma once

#include <string>

namespace murvane {

struct FeldbusSettings {
    std::string port = "COM2";       // a COM text, or a device path on Linux
    std::string baudrate = "38400";  // stored only

    bool operator==(const FeldbusSettings&) const = default;
};

}  // namespace murvane
