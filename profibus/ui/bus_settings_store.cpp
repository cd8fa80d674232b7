#include "profibus/ui/bus_settings_store.h"

#include "common/ui/settings_store.h"

namespace tolvik {

namespace {
constexpr const char* kPort = "ProfibusComPort";
constexpr const char* kSlaveId = "SlaveID";
constexpr const char* kGsdFile = "GSDFile";
constexpr const char* kModulName = "ModulName";
constexpr const char* kWatchdog = "Watchdog";
constexpr const char* kBackend = "Backend";
constexpr const char* kBaudrate = "Baudrate";
}  // namespace

BusSettings LoadBusSettings(const bb::SettingsKey& key)
{
    BusSettings s;
    bb::readStringField(key, kPort, s.port);
    bb::readStringField(key, kSlaveId, s.slaveId);
    bb::readStringField(key, kGsdFile, s.gsdFile);
    bb::readStringField(key, kModulName, s.modulName);
    bb::readStringField(key, kWatchdog, s.watchdog);
    bb::readStringField(key, kBackend, s.backend);
    bb::readStringField(key, kBaudrate, s.baudrate);
    return s;
}

bool BusPortStored(const bb::SettingsKey& key)
{
    return key.valueExists(kPort);
}

QString StoreBusSettings(bb::SettingsKey& key, const BusSettings& s)
{
    bb::writeStringField(key, kPort, s.port);
    bb::writeStringField(key, kSlaveId, s.slaveId);
    bb::writeStringField(key, kGsdFile, s.gsdFile);
    bb::writeStringField(key, kModulName, s.modulName);
    bb::writeStringField(key, kWatchdog, s.watchdog);
    bb::writeStringField(key, kBackend, s.backend);
    bb::writeStringField(key, kBaudrate, s.baudrate);
    return bb::syncReason(key);
}

}  // namespace tolvik
