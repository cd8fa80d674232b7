#include "ethernet/ui/ethernet_settings_store.h"

#include "common/ui/settings_store.h"

#include <string>

namespace vanmir {

namespace {

// Value names are the control names of the dialog.
constexpr const char* kLocalePort = "Locale_Port";
constexpr const char* kRemoteIp = "Remote_IP";
constexpr const char* kRemotePort = "Remote_Port";
constexpr const char* kTransportProtocol = "TransportProtocol";
constexpr const char* kFunctionality = "Functionality";

void read(const bb::SettingsKey& key, const char* name, std::string& field)
{
    field = key.readString(name, QString::fromStdString(field)).toStdString();
}

void write(bb::SettingsKey& key, const char* name, const std::string& field)
{
    key.writeString(name, QString::fromStdString(field));
}

}  // namespace

EthernetSettings LoadEthernetSettings(const bb::SettingsKey& key)
{
    EthernetSettings s;  // a missing value keeps its default
    read(key, kLocalePort, s.Locale_Port);
    read(key, kRemoteIp, s.Remote_IP);
    read(key, kRemotePort, s.Remote_Port);
    read(key, kTransportProtocol, s.TransportProtocol);
    read(key, kFunctionality, s.Functionality);
    return s;
}

QString StoreEthernetSettings(bb::SettingsKey& key, const EthernetSettings& s)
{
    write(key, kLocalePort, s.Locale_Port);
    write(key, kRemoteIp, s.Remote_IP);
    write(key, kRemotePort, s.Remote_Port);
    write(key, kTransportProtocol, s.TransportProtocol);
    write(key, kFunctionality, s.Functionality);
    QString error;
    if (!key.sync(&error))
        return error.isEmpty() ? QStringLiteral("settings not written") : error;
    return {};
}

}  // namespace vanmir
