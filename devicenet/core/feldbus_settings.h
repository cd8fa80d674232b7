// Murvane's converter settings (canlink::ConverterSettings) as its dialog "Feldbus"
// stores them: the machine-wide section "Devicenet-Busbench.2" with the values
// "RS Port for DN" (default "COM2") and "RS Baudrate for DN" (default "38400").
#pragma once

#include "canlink/core/converter_settings.h"

namespace murvane {

using canlink::ConverterSettings;

inline const canlink::ConverterStoreNames kFeldbusStore{"Devicenet-Busbench.2", "RS Port for DN", "RS Baudrate for DN",
                                                        {"COM2", "38400"}};

}  // namespace murvane
