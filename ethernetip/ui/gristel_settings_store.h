// Gristel's connection settings in the per-user settings store: the one place that
// knows the value names and what a missing or damaged value gives. The values sit
// in the tool's key beside the window's own (user-data line, window position).
// Not here: the dialog (it only fills and reads the struct), the own address
// (never stored) and the range corrections (ethernetip/core/settings.h).
#pragma once

#include "ethernetip/core/settings.h"

#include <QString>

namespace bb {
class SettingsKey;
}

namespace gristel {

inline constexpr const char* kToolKey = "EtherNet/IP-Busbench.2";

// The struct's defaults, replaced by every value the key holds. Texts are taken
// as stored; an Interval that is no number or names no RPI gives the default.
GristelSettings LoadGristelSettings(const bb::SettingsKey& key);

// Writes all seven values and syncs the store: empty on success, else the reason.
QString StoreGristelSettings(bb::SettingsKey& key, const GristelSettings& settings);

}  // namespace gristel
