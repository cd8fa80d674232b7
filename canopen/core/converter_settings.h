// The converter settings of the "Feldbus CAN mit RS232" dialog as stored in the
// machine-wide section "CANopen-Busbench RS": the port of the RS-CAN-PC-Adapter and
// the bit-rate text. The bit rate is kept for the stored file's sake only; the line
// always runs at 38400.
// Storage lives in canopen/ui/converter_settings_store.*; this is the plain struct.
#pragma once

#include <string>

namespace brisel {

struct ConverterSettings {
    std::string port;                // "RSCAN Port"; empty: none stored
    std::string baudrate = "57600";  // "RSCAN Baudrate"

    bool operator==(const ConverterSettings&) const = default;
};

// What the dialog shows when no port is stored yet.
inline ConverterSettings FirstRunSettings()
{
    return {"COM1", "38400"};
}

inline bool PortStored(const ConverterSettings& s)
{
    return !s.port.empty();
}

}  // namespace brisel
