// The converter settings a tool's settings dialog holds: the serial port of the
// RS-CAN-PC-Adapter and the bit-rate text. The line always runs at 38400 bit/s; the
// bit-rate text is kept and stored for the stored file's sake, never applied.
//
// Each tool keeps them in a machine-wide section of its own under value names of its
// own, with its own defaults: ConverterStoreNames says which. Storage lives in
// canlink/ui/converter_settings_store.*; this is the plain struct.
#pragma once

#include <string>

namespace canlink {

struct ConverterSettings {
    std::string port;      // a COM text, or a device path on Linux; empty: none stored
    std::string baudrate;  // stored only

    bool operator==(const ConverterSettings&) const = default;
};

// Where one tool stores its converter settings, and what a missing value gives.
struct ConverterStoreNames {
    const char* section;   // the machine-wide section
    const char* port;      // value name of the port text
    const char* baudrate;  // value name of the bit-rate text
    ConverterSettings defaults;
    // The bit rate is read only when a port is stored (Brisel's dialog read it so).
    bool baudrateOnlyWithPort = false;
};

}  // namespace canlink
