#include "canopen/ui/converter_settings_store.h"

#include "common/ui/settings_store.h"

namespace brisel {

namespace {

constexpr const char* kPort = "RSCAN Port";
constexpr const char* kBaudrate = "RSCAN Baudrate";

}  // namespace

bb::SettingsKey ConverterSettingsKey()
{
    return bb::SettingsKey::machineSection(kConverterIniFile, kConverterSection);
}

ConverterSettings LoadConverterSettings(const bb::SettingsKey& key)
{
    ConverterSettings s;
    if (!key.valueExists(kPort))
        return s;
    bb::readStringField(key, kPort, s.port);
    bb::readStringField(key, kBaudrate, s.baudrate);
    return s;
}

QString StoreConverterSettings(bb::SettingsKey& key, const ConverterSettings& s)
{
    bb::writeStringField(key, kPort, s.port);
    bb::writeStringField(key, kBaudrate, s.baudrate);
    return bb::syncReason(key);
}

}  // namespace brisel
