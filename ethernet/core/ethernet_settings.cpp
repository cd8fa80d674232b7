#include "ethernet/core/ethernet_settings.h"

#include <cctype>

namespace vanmir {

namespace {

std::string_view trimmed(std::string_view t)
{
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front())))
        t.remove_prefix(1);
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back())))
        t.remove_suffix(1);
    return t;
}

// Digits only, value up to `max`; nullopt for anything else.
std::optional<std::uint32_t> parseDecimal(std::string_view t, std::uint32_t max, std::size_t maxDigits)
{
    if (t.empty() || t.size() > maxDigits)
        return std::nullopt;
    std::uint32_t v = 0;
    for (char c : t) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (v > max)
        return std::nullopt;
    return v;
}

}  // namespace

Role RoleOf(const EthernetSettings& s)
{
    if (s.Functionality == kRoleServer)
        return Role::TcpServer;
    if (s.TransportProtocol == kProtocolUdp)
        return Role::Udp;
    return Role::TcpClient;
}

bool ApplyProtocolRule(EthernetSettings& s)
{
    const bool tcp = s.TransportProtocol == kProtocolTcp;
    if (s.TransportProtocol == kProtocolUdp)
        s.Functionality.clear();
    return tcp;
}

std::optional<std::uint16_t> ParsePort(std::string_view text)
{
    // Five digits at most keeps the accumulator far from overflow.
    const auto v = parseDecimal(trimmed(text), 65535, 5);
    if (!v)
        return std::nullopt;
    return static_cast<std::uint16_t>(*v);
}

std::string PortError(std::string_view text)
{
    return "'" + std::string(text) + "' is not a valid port number";
}

}  // namespace vanmir
