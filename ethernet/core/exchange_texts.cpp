#include "ethernet/core/exchange_texts.h"

#include "ethernet/core/ethernet_settings.h"

#include <cstdio>

namespace vanmir::texts {

std::string HandleText(std::intptr_t handle)
{
    char buf[20];
    // Eight digits of the handle's low 32 bits, as the log has always shown them.
    std::snprintf(buf, sizeof buf, "%08X", static_cast<unsigned>(static_cast<std::uint32_t>(handle)));
    return buf;
}

std::string NewClientLine(std::intptr_t handle) { return "New Client: " + HandleText(handle); }

std::string PeerLine(std::uint32_t ipv4, std::uint16_t port) { return Ipv4Text(ipv4) + ":" + std::to_string(port); }

std::string SocketClosedLine(std::intptr_t handle) { return "Socket:" + HandleText(handle) + " closed"; }

std::string SendDataLengthText(std::size_t length) { return "Senddatalength: " + std::to_string(length); }

std::string VersionPanelText(const std::string& version) { return " V" + version; }

}  // namespace vanmir::texts
