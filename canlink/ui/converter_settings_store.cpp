#include "canlink/ui/converter_settings_store.h"

#include "common/ui/settings_store.h"

namespace canlink {

bb::SettingsKey ConverterSettingsKey(const ConverterStoreNames& names)
{
    return bb::SettingsKey::machineSection(kConverterIniFile, names.section);
}

ConverterSettings LoadConverterSettings(const bb::SettingsKey& key, const ConverterStoreNames& names)
{
    ConverterSettings s = names.defaults;
    if (names.baudrateOnlyWithPort && !key.valueExists(names.port))
        return s;
    bb::readStringField(key, names.port, s.port);
    bb::readStringField(key, names.baudrate, s.baudrate);
    return s;
}

QString StoreConverterSettings(bb::SettingsKey& key, const ConverterStoreNames& names, const ConverterSettings& s)
{
    bb::writeStringField(key, names.port, s.port);
    bb::writeStringField(key, names.baudrate, s.baudrate);
    return bb::syncReason(key);
}

}  // namespace canlink
