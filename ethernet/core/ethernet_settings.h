// Vanmir's addressing settings as the settings dialog holds them, and the rules
// that read them: which role a Start opens, and how the port and address texts
// turn into numbers. Plain text in, plain values out; storage lives elsewhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/core/ipv4_text.h"

namespace vanmir {

inline constexpr const char* kProtocolTcp = "TCP/IP";
inline constexpr const char* kProtocolUdp = "UDP";
inline constexpr const char* kRoleClient = "Client";
inline constexpr const char* kRoleServer = "Server";

// The five texts of the dialog, named like its controls, with their defaults.
struct EthernetSettings {
    std::string Remote_IP = "127.0.0.1";
    std::string Locale_Port = "2000";
    std::string Remote_Port = "2000";
    std::string TransportProtocol = kProtocolTcp;
    std::string Functionality = kRoleClient;

    bool operator==(const EthernetSettings&) const = default;
};

enum class Role { TcpClient, TcpServer, Udp };

// "Server" is tested before the protocol, so an empty role with UDP never serves;
// anything that is neither a server nor UDP is a TCP client (also an empty role).
Role RoleOf(const EthernetSettings& s);

// The protocol rule of the dialog: the role applies to TCP only, and choosing UDP
// empties it. Returns whether the role field is enabled afterwards.
bool ApplyProtocolRule(EthernetSettings& s);

// A decimal port number 0..65535 (surrounding blanks allowed).
std::optional<std::uint16_t> ParsePort(std::string_view text);
// The error text for a port that ParsePort refuses.
std::string PortError(std::string_view text);

// Dotted IPv4 text ("a.b.c.d", each 0..255) to the address in host byte order,
// first number in the high byte, and back: the suite's strict reading.
using bb::ParseIpv4;
inline std::string Ipv4Text(std::uint32_t address) { return bb::LongToIp(address); }

}  // namespace vanmir
