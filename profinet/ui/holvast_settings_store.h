// Holvast's settings (core/holvast_settings.h) in the tool's key.
#pragma once

#include <QString>

#include "profinet/core/holvast_settings.h"

namespace bb {
class SettingsKey;
}

namespace holvast {

HolvastSettings LoadHolvastSettings(const bb::SettingsKey& key);
// The scan dialog's fields; empty on success, else the store's reason.
QString StoreScanFields(bb::SettingsKey& key, const HolvastSettings& s);
QString StoreActiveCard(bb::SettingsKey& key, int index);
QString StoreGsdmlChoice(bb::SettingsKey& key, const HolvastSettings& s);

}  // namespace holvast
