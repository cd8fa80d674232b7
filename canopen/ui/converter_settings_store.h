// The converter settings in the machine-wide section "CANopen-Busbench RS": the one
// place that knows the value names "RSCAN Port" and "RSCAN Baudrate".
#pragma once

#include <QString>

#include "canopen/core/converter_settings.h"

namespace bb {
class SettingsKey;
}

namespace brisel {

inline constexpr const char* kConverterIniFile = "busbench.ini";
inline constexpr const char* kConverterSection = "CANopen-Busbench RS";

// The section Brisel keeps its converter settings in.
bb::SettingsKey ConverterSettingsKey();

// The struct's defaults, replaced by every value the section holds. The bit rate
// is read only when a port is stored, as the dialog always did.
ConverterSettings LoadConverterSettings(const bb::SettingsKey& key);

// Writes both values and syncs: empty on success, else the store's reason.
QString StoreConverterSettings(bb::SettingsKey& key, const ConverterSettings& settings);

}  // namespace brisel
