#include "profibus/ui/bus_settings_store.h"

#include "common/ui/settings_store.h"

#include <QString>

namespace tolvik {

namespace {
constexpr const char* kPort = "ProfibusComPort";
constexpr const char* kSlaveId = "SlaveID";
constexpr const char* kGsdFile = "GSDFile";
constexpr const char* kModulName = "ModulName";
constexpr const char* kWatchdog = "Watchdog";
constexpr const char* kBackend = "Backend";
constexpr const char* kBaudrate = "Baudrate";
// The further slots' modules and the parameter values, one a line, with the GSD
// file they were chosen from: they count only for that file.
constexpr const char* kChoicesFile = "GSDChoicesFile";
constexpr const char* kSlots = "GSDSlots";
constexpr const char* kParameters = "GSDParameters";

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    for (const QString& l : QString::fromStdString(text).split('\n', Qt::SkipEmptyParts))
        out.push_back(l.toStdString());
    return out;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& l : lines)
        text += (text.empty() ? "" : "\n") + l;
    return text;
}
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
    std::string file, slotLines, parameters;
    bb::readStringField(key, kChoicesFile, file);
    bb::readStringField(key, kSlots, slotLines);
    bb::readStringField(key, kParameters, parameters);
    if (file == s.gsdFile) {
        s.moreModules = lines(slotLines);
        s.parameters = lines(parameters);
    }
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
    bb::writeStringField(key, kChoicesFile, s.gsdFile);
    bb::writeStringField(key, kSlots, joined(s.moreModules));
    bb::writeStringField(key, kParameters, joined(s.parameters));
    return bb::syncReason(key);
}

}  // namespace tolvik
