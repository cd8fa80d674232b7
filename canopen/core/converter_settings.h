// Brisel's converter settings (canlink::ConverterSettings) as its dialog "Feldbus CAN
// mit RS232" stores them: the machine-wide section "CANopen-Busbench RS" with the
// values "RSCAN Port" and "RSCAN Baudrate". No port stored means the first run: the
// dialog is then shown with "COM1" and "38400".
#pragma once

#include "canlink/core/converter_settings.h"

namespace brisel {

using canlink::ConverterSettings;

inline const canlink::ConverterStoreNames kConverterStore{
    "CANopen-Busbench RS", "RSCAN Port", "RSCAN Baudrate", {"", "57600"}, /*baudrateOnlyWithPort=*/true};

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
