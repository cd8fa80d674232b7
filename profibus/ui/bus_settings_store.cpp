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

std::string read(const bb::SettingsKey& key, const char* name, const std::string& fallback)
{
    return key.readString(name, QString::fromStdString(fallback)).toStdString();
}
}  // namespace

BusSettings LoadBusSettings(const bb::SettingsKey& key)
{
    BusSettings s;
    s.port = read(key, kPort, s.port);
    s.slaveId = read(key, kSlaveId, s.slaveId);
    s.gsdFile = read(key, kGsdFile, s.gsdFile);
    s.modulName = read(key, kModulName, s.modulName);
    s.watchdog = read(key, kWatchdog, s.watchdog);
    s.backend = read(key, kBackend, s.backend);
    s.baudrate = read(key, kBaudrate, s.baudrate);
    return s;
}

QString StoreBusSettings(bb::SettingsKey& key, const BusSettings& s)
{
    key.writeString(kPort, QString::fromStdString(s.port));
    key.writeString(kSlaveId, QString::fromStdString(s.slaveId));
    key.writeString(kGsdFile, QString::fromStdString(s.gsdFile));
    key.writeString(kModulName, QString::fromStdString(s.modulName));
    key.writeString(kWatchdog, QString::fromStdString(s.watchdog));
    key.writeString(kBackend, QString::fromStdString(s.backend));
    key.writeString(kBaudrate, QString::fromStdString(s.baudrate));
    QString error;
    return key.sync(&error) ? QString() : error;
}

}  // namespace tolvik
