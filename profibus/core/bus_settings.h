// The bus settings of the tool ("Profibus DP" dialog), as typed: port, slave
// address, GSD file, module and watchdog, plus the two choices this driver adds
// (which back-end carries the bus, and the serial line's baud rate). Texts stay as
// typed; they are checked where they are used (the slave address at every use).
#pragma once

#include <string>

namespace tolvik {

inline constexpr const char* kBackendSerial = "serial";
inline constexpr const char* kBackendSimulated = "sim";

struct BusSettings {
    std::string port = "COM1";            // ProfibusComPort
    std::string slaveId = "1";            // SlaveID
    std::string gsdFile = "QZGW2079.GSD"; // GSDFile
    std::string modulName;                // ModulName
    std::string watchdog = "5";           // Watchdog: stored and shown only
    std::string backend = kBackendSerial; // Backend: "serial" (an RS-485 adapter) or "sim"
    std::string baudrate = "19200";       // Baudrate of the serial back-end, bit/s

    bool operator==(const BusSettings&) const = default;
};

}  // namespace tolvik
