// A tool's converter settings in its machine-wide section of "busbench.ini": the one
// place that reads and writes them, under the value names the tool's
// ConverterStoreNames gives (they stay as the stored files hold them).
#pragma once

#include <QString>

#include "canlink/core/converter_settings.h"

namespace bb {
class SettingsKey;
}

namespace canlink {

inline constexpr const char* kConverterIniFile = "busbench.ini";

// The section the tool keeps its converter settings in.
bb::SettingsKey ConverterSettingsKey(const ConverterStoreNames& names);

// The tool's defaults, replaced by every value the section holds, texts as stored.
ConverterSettings LoadConverterSettings(const bb::SettingsKey& key, const ConverterStoreNames& names);

// Writes both values and syncs: empty on success, else the store's reason.
QString StoreConverterSettings(bb::SettingsKey& key, const ConverterStoreNames& names, const ConverterSettings& settings);

}  // namespace canlink
