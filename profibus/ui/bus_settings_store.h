// Where the bus settings live: values named like the dialog's fields under the
// tool's key "Profibus DP-Busbench.2", each read with its default when missing.
#pragma once

#include <QString>

#include "profibus/core/bus_settings.h"

namespace bb {
class SettingsKey;
}

namespace tolvik {

inline constexpr const char* kToolKey = "Profibus DP-Busbench.2";

// The struct's defaults, replaced by every value the key holds.
BusSettings LoadBusSettings(const bb::SettingsKey& key);
// True when the key holds a port: not the first start with fresh settings.
bool BusPortStored(const bb::SettingsKey& key);
// Writes every value and syncs: empty on success, else the store's reason.
QString StoreBusSettings(bb::SettingsKey& key, const BusSettings& settings);

}  // namespace tolvik
