#include "ethernetip/ui/gristel_settings_store.h"

#include "common/ui/settings_store.h"

#include <algorithm>

namespace gristel {

namespace {

constexpr const char* kDeviceAddress = "DAddr";
constexpr const char* kInterval = "Interval";  // the index into kRpiChoices
constexpr const char* kOtPoint = "OTPoint";
constexpr const char* kToPoint = "TOPoint";
constexpr const char* kOtLen = "OTLen";
constexpr const char* kToLen = "TOLen";
constexpr const char* kConfigPoint = "ConfigPoint";
// Only while an EDS is chosen: without one the key holds what it always held.
constexpr const char* kEdsFile = "EDSFile";
constexpr const char* kEdsConnection = "EDSConnection";

}  // namespace

GristelSettings LoadGristelSettings(const bb::SettingsKey& key)
{
    GristelSettings s;  // a missing value keeps its default
    bb::readStringField(key, kDeviceAddress, s.deviceAddress);
    const int interval = key.readInteger(kInterval, s.intervalIndex);
    if (interval >= 0 && interval < int(kRpiChoices.size()))
        s.intervalIndex = interval;
    bb::readStringField(key, kOtPoint, s.otPoint);
    bb::readStringField(key, kToPoint, s.toPoint);
    bb::readStringField(key, kOtLen, s.otLen);
    bb::readStringField(key, kToLen, s.toLen);
    bb::readStringField(key, kConfigPoint, s.configPoint);
    bb::readStringField(key, kEdsFile, s.edsFile);
    if (!s.edsFile.empty())
        s.edsConnection = std::max(0, key.readInteger(kEdsConnection, 0));
    return s;
}

QString StoreGristelSettings(bb::SettingsKey& key, const GristelSettings& s)
{
    bb::writeStringField(key, kDeviceAddress, s.deviceAddress);
    key.writeInteger(kInterval, s.intervalIndex);
    bb::writeStringField(key, kOtPoint, s.otPoint);
    bb::writeStringField(key, kToPoint, s.toPoint);
    bb::writeStringField(key, kOtLen, s.otLen);
    bb::writeStringField(key, kToLen, s.toLen);
    bb::writeStringField(key, kConfigPoint, s.configPoint);
    if (s.edsFile.empty()) {
        key.deleteValue(kEdsFile);
        key.deleteValue(kEdsConnection);
    } else {
        bb::writeStringField(key, kEdsFile, s.edsFile);
        key.writeInteger(kEdsConnection, s.edsConnection);
    }
    return bb::syncReason(key);
}

}  // namespace gristel
