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
    s.port = key.readString(kPort, QString::fromStdString(s.port)).toStdString();
    s.baudrate = key.readString(kBaudrate, QString::fromStdString(s.baudrate)).toStdString();
    return s;
}

QString StoreConverterSettings(bb::SettingsKey& key, const ConverterSettings& s)
{
    key.writeString(kPort, QString::fromStdString(s.port));
    key.writeString(kBaudrate, QString::fromStdString(s.baudrate));
    QString error;
    if (!key.sync(&error))
        return error.isEmpty() ? QStringLiteral("settings not written") : error;
    return {};
}

}  // namespace brisel
