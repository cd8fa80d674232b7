#include "ethernet/ui/ethernet_settings_store.h"

#include "common/ui/settings_store.h"

namespace vanmir {

namespace {

// Value names are the control names of the dialog.
constexpr const char* kLocalePort = "Locale_Port";
constexpr const char* kRemoteIp = "Remote_IP";
constexpr const char* kRemotePort = "Remote_Port";
constexpr const char* kTransportProtocol = "TransportProtocol";
constexpr const char* kFunctionality = "Functionality";

}  // namespace

EthernetSettings LoadEthernetSettings(const bb::SettingsKey& key)
{
    EthernetSettings s;  // a missing value keeps its default
    bb::readStringField(key, kLocalePort, s.Locale_Port);
    bb::readStringField(key, kRemoteIp, s.Remote_IP);
    bb::readStringField(key, kRemotePort, s.Remote_Port);
    bb::readStringField(key, kTransportProtocol, s.TransportProtocol);
    bb::readStringField(key, kFunctionality, s.Functionality);
    return s;
}

QString StoreEthernetSettings(bb::SettingsKey& key, const EthernetSettings& s)
{
    bb::writeStringField(key, kLocalePort, s.Locale_Port);
    bb::writeStringField(key, kRemoteIp, s.Remote_IP);
    bb::writeStringField(key, kRemotePort, s.Remote_Port);
    bb::writeStringField(key, kTransportProtocol, s.TransportProtocol);
    bb::writeStringField(key, kFunctionality, s.Functionality);
    return bb::syncReason(key);
}

}  // namespace vanmir
