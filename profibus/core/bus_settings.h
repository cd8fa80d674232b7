// The bus settings of the tool ("Profibus DP" dialog), as typed: port, slave
// address, GSD file, module and watchdog, plus the two choices this driver adds
// (which back-end carries the bus, and the serial line's baud rate), the modules of
// further slots and parameter values. Texts stay as typed (UTF-8); they are checked
// where they are used (the slave address at every use, module names against the
// file's ISO 8859-1 names when the file is read).
#pragma once

#include <string>
#include <vector>

namespace tolvik {

inline constexpr const char* kBackendSerial = "serial";
inline constexpr const char* kBackendSimulated = "sim";

struct BusSettings {
    std::string port = "COM1";            // ProfibusComPort
    std::string slaveId = "1";            // SlaveID
    std::string gsdFile = "QZGW2079.GSD"; // GSDFile
    std::string modulName;                // ModulName: the module of the first slot
    std::string watchdog = "5";           // Watchdog: stored and shown only
    std::string backend = kBackendSerial; // Backend: "serial" (an RS-485 adapter) or "sim"
    std::string baudrate = "19200";       // Baudrate of the serial back-end, bit/s
    // The modules of the following slots of a modular station, in slot order.
    std::vector<std::string> moreModules;
    // Parameters of the file set by name (or reference number): NAME=VALUE each.
    std::vector<std::string> parameters;

    bool operator==(const BusSettings&) const = default;
};

}  // namespace tolvik
