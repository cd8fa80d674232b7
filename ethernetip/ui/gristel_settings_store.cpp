#include "ethernetip/ui/gristel_settings_store.h"

#include "common/ui/settings_store.h"

#include <string>

namespace gristel {

namespace {

constexpr const char* kDeviceAddress = "DAddr";
constexpr const char* kInterval = "Interval";  // the index into kRpiChoices
constexpr const char* kOtPoint = "OTPoint";
constexpr const char* kToPoint = "TOPoint";
constexpr const char* kOtLen = "OTLen";
constexpr const char* kToLen = "TOLen";
constexpr const char* kConfigPoint = "ConfigPoint";

void read(const bb::SettingsKey& key, const char* name, std::string& field)
{
    field = key.readString(name, QString::fromStdString(field)).toStdString();
}

void write(bb::SettingsKey& key, const char* name, const std::string& field)
{
    key.writeString(name, QString::fromStdString(field));
}

}  // namespace

GristelSettings LoadGristelSettings(const bb::SettingsKey& key)
{
    GristelSettings s;  // a missing value keeps its default
    read(key, kDeviceAddress, s.deviceAddress);
    const int interval = key.readInteger(kInterval, s.intervalIndex);
    if (interval >= 0 && interval < int(kRpiChoices.size()))
        s.intervalIndex = interval;
    read(key, kOtPoint, s.otPoint);
    read(key, kToPoint, s.toPoint);
    read(key, kOtLen, s.otLen);
    read(key, kToLen, s.toLen);
    read(key, kConfigPoint, s.configPoint);
    return s;
}

QString StoreGristelSettings(bb::SettingsKey& key, const GristelSettings& s)
{
    write(key, kDeviceAddress, s.deviceAddress);
    key.writeInteger(kInterval, s.intervalIndex);
    write(key, kOtPoint, s.otPoint);
    write(key, kToPoint, s.toPoint);
    write(key, kOtLen, s.otLen);
    write(key, kToLen, s.toLen);
    write(key, kConfigPoint, s.configPoint);
    QString error;
    if (!key.sync(&error))
        return error.isEmpty() ? QStringLiteral("settings not written") : error;
    return {};
}

}  // namespace gristel
