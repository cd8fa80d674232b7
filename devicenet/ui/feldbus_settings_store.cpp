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
    s.port = key.readString(kPort, QString::fromStdString(s.port)).toStdString();
    s.baudrate = key.readString(kBaudrate, QString::fromStdString(s.baudrate)).toStdString();
    return s;
}

QString StoreFeldbusSettings(bb::SettingsKey& key, const FeldbusSettings& s)
{
    key.writeString(kPort, QString::fromStdString(s.port));
    key.writeString(kBaudrate, QString::fromStdString(s.baudrate));
    QString error;
    if (!key.sync(&error))
        return error.isEmpty() ? QStringLiteral("settings not written") : error;
    return {};
}

}  // namespace murvane
