#include "devicenet/ui/feldbus_settings_store.h"

#include "common/ui/settings_store.h"

namespace murvane {

namespace {

constexpr const char* kPort = "RS Port for DN";
constexpr const char* kBaudrate = "RS Baudrate for DN";

}  // namespace

bb::SettingsKey FeldbusSettingsKey()
{
    return bb::SettingsKey::machineSection(kSettingsIniFile, kSettingsSection);
}

FeldbusSettings LoadFeldbusSettings(const bb::SettingsKey& key)
{
    FeldbusSettings s;
    bb::readStringField(key, kPort, s.port);
    bb::readStringField(key, kBaudrate, s.baudrate);
    return s;
}

QString StoreFeldbusSettings(bb::SettingsKey& key, const FeldbusSettings& s)
{
    bb::writeStringField(key, kPort, s.port);
    bb::writeStringField(key, kBaudrate, s.baudrate);
    return bb::syncReason(key);
}

}  // namespace murvane
