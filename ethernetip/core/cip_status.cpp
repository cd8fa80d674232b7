// Tables of CIP status meanings.
#include "ethernetip/core/cip_status.h"

#include "ethernetip/core/encap_requests.h"

#include <cstdio>

namespace gristel {
namespace {

struct Entry {
    std::uint16_t code;
    const char* text;
};

constexpr Entry kGeneral[] = {
    {0x01, "connection failure"},
    {0x02, "resource unavailable"},
    {0x03, "invalid parameter value"},
    {0x04, "path segment error (the device does not understand the request path)"},
    {0x05, "path destination unknown (class, instance or attribute does not exist)"},
    {0x06, "partial transfer"},
    {0x07, "connection lost"},
    {0x08, "service not supported"},
    {0x09, "invalid attribute value"},
    {0x0A, "attribute list error"},
    {0x0B, "already in requested mode or state"},
    {0x0C, "object state conflict"},
    {0x0D, "object already exists"},
    {0x0E, "attribute not settable"},
    {0x0F, "privilege violation"},
    {0x10, "device state conflict"},
    {0x11, "reply data too large"},
    {0x12, "fragmentation of a primitive value"},
    {0x13, "not enough data"},
    {0x14, "attribute not supported"},
    {0x15, "too much data"},
    {0x16, "object does not exist"},
    {0x17, "service fragmentation sequence not in progress"},
    {0x18, "no stored attribute data"},
    {0x19, "store operation failure"},
    {0x1A, "routing failure, request packet too large"},
    {0x1B, "routing failure, response packet too large"},
    {0x1C, "missing attribute list entry data"},
    {0x1D, "invalid attribute value list"},
    {0x1E, "embedded service error"},
    {0x1F, "vendor specific error"},
};

constexpr Entry kExtended[] = {
    {0x0100, "connection in use or duplicate Forward Open"},
    {0x0103, "transport class and trigger combination not supported"},
    {0x0106, "ownership conflict (another scanner owns the outputs)"},
    {0x0107, "target connection not found"},
    {0x0108, "invalid network connection parameter (connection type or priority)"},
    {0x0109, "invalid connection size (check the data sizes)"},
    {0x0110, "target for connection not configured"},
    {0x0111, "requested packet interval not supported"},
    {0x0113, "out of connections"},
    {0x0114, "vendor ID or product code mismatch"},
    {0x0115, "device type mismatch"},
    {0x0116, "revision mismatch"},
    {0x0117, "invalid produced or consumed application path (check the connection points)"},
    {0x0118, "invalid or inconsistent configuration application path (check the configuration point)"},
    {0x0119, "non-listen only connection not opened"},
    {0x011A, "target object out of connections"},
    {0x0127, "invalid O->T size (check the O->T data size)"},
    {0x0128, "invalid T->O size (check the T->O data size)"},
    {0x0203, "connection timed out"},
    {0x0204, "unconnected request timed out"},
    {0x0205, "parameter error in unconnected request"},
    {0x0302, "network bandwidth not available for data"},
    {0x0311, "invalid port ID in the route path"},
    {0x0312, "invalid node address in the route path"},
    {0x0315, "invalid segment in the connection path (for example a configuration point the device does not have)"},
    {0x031C, "miscellaneous connection manager error"},
};

template <std::size_t N>
std::string find(const Entry (&table)[N], std::uint16_t code)
{
    for (const Entry& e : table)
        if (e.code == code)
            return e.text;
    return {};
}

std::string hex(unsigned value, int digits)
{
    char buf[12];
    std::snprintf(buf, sizeof buf, "0x%0*X", digits, value);
    return buf;
}

}  // namespace

std::string GeneralStatusText(std::uint8_t status)
{
    return find(kGeneral, status);
}

std::string ExtendedStatusText(std::uint16_t status)
{
    return find(kExtended, status);
}

std::string ForwardOpenErrorExplanation(std::uint8_t general, std::optional<std::uint16_t> extended,
                                        std::optional<std::uint16_t> second)
{
    std::string g = GeneralStatusText(general);
    std::string line = "General status " + hex(general, 2) + ": " + (g.empty() ? "unknown status" : g);
    if (extended) {
        std::string e = ExtendedStatusText(*extended);
        line += "; extended status " + hex(*extended, 4) + ": " + (e.empty() ? "unknown extended status" : e);
        // The O->T size counts sequence count and run/idle header, the T->O size the sequence count.
        const int overhead = *extended == 0x0127 ? kOtSizeOverhead : *extended == 0x0128 ? kTtSizeOverhead : 0;
        if (overhead && second) {
            line += "; the device expects a connection size of " + std::to_string(*second) + " bytes";
            if (*second > overhead)
                line += " (data size " + std::to_string(*second - overhead) + ")";
        }
    }
    return line;
}

}  // namespace gristel
