// TFeldbus's converter settings in the machine-wide section "Devicenet-Busbench.2":
// the one place that knows the value names and what a missing value gives.
//   "RS Port for DN"      the port text (default "COM2")
//   "RS Baudrate for DN"  the bit-rate text (default "38400"; stored, never applied)
#pragma once

#include "devicenet/io/devicenet_settings.h"

#include <QString>

namespace bb {
class SettingsKey;
}

namespace murvane {

inline constexpr const char* kSettingsIniFile = "busbench.ini";
inline constexpr const char* kSettingsSection = "Devicenet-Busbench.2";

// The machine-wide section the dialog's values live in.
bb::SettingsKey FeldbusSettingsKey();

// The struct's defaults, replaced by every value the key holds (as stored).
FeldbusSettings LoadFeldbusSettings(const bb::SettingsKey& key);
// Writes both values and syncs: empty on success, else the store's reason.
QString StoreFeldbusSettings(bb::SettingsKey& key, const FeldbusSettings& settings);

}  // namespace murvane
