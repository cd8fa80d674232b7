// Vanmir's addressing settings in the per-user settings store: the one place that
// knows the value names and what a missing value gives. One string value per field,
// named like the dialog's control and holding its text; the window uses the key
// "Busbench ENa".
// Not here: the dialog (it only fills and reads the struct) and the rules that
// read the texts (ethernet/core/ethernet_settings.h).
#pragma once

#include "ethernet/core/ethernet_settings.h"

#include <QString>

namespace bb {
class SettingsKey;
}

namespace vanmir {

// The struct's defaults, replaced by every value the key holds. A stored text is
// taken as it is, also one that no list of the dialog offers.
EthernetSettings LoadEthernetSettings(const bb::SettingsKey& key);

// Writes all five values and syncs the store: empty on success, else the reason.
QString StoreEthernetSettings(bb::SettingsKey& key, const EthernetSettings& settings);

}  // namespace vanmir
