#include "canopen/core/network_lines.h"

#include <cstdio>

namespace brisel {

namespace {

std::string format(const char* fmt, unsigned a, unsigned b = 0, unsigned c = 0)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, a, b, c);
    return buf;
}

std::string node(unsigned n)
{
    return format(" node %02X", n);
}

std::string nmtText(const canlink::TCANMessage& m)
{
    if (m.Len < 2)
        return "NMT";
    std::string what;
    switch (m.Data[0]) {
    case 0x01: what = "NMT Start"; break;
    case 0x02: what = "NMT Stop"; break;
    case 0x80: what = "NMT Enter Pre-Operational"; break;
    case 0x81: what = "NMT Reset Node"; break;
    case 0x82: what = "NMT Reset Communication"; break;
    default: what = format("NMT command %02X", m.Data[0]); break;
    }
    return what + (m.Data[1] == 0 ? std::string(" all nodes") : node(m.Data[1]));
}

// The object an SDO frame addresses, when it is long enough to carry one.
std::string sdoObject(const canlink::TCANMessage& m)
{
    if (m.Len < 4)
        return {};
    return format(" %04X:%02X", static_cast<unsigned>(m.Data[1] | (m.Data[2] << 8)), m.Data[3]);
}

std::string sdoText(const canlink::TCANMessage& m, bool request, unsigned n)
{
    std::string text = (request ? "SDO request" : "SDO response") + node(n);
    if (m.Len == 0)
        return text;
    const unsigned cs = m.Data[0] >> 5;
    if (m.Data[0] == 0x80)
        return text + ": abort" + sdoObject(m);
    if (request) {
        if (cs == 2)
            return text + ": upload" + sdoObject(m);
        if (cs == 1)
            return text + ": download" + sdoObject(m);
    } else {
        if (cs == 2)
            return text + ": upload" + sdoObject(m);
        if (cs == 3)
            return text + ": download ok" + sdoObject(m);
    }
    return text + ": segment";
}

std::string errorControlText(const canlink::TCANMessage& m, unsigned n)
{
    if (m.Len == 0)
        return "Node guarding" + node(n);
    switch (m.Data[0] & 0x7F) {
    case 0x00: return "Boot-up" + node(n);
    case 0x04: return "Heartbeat" + node(n) + ": Stopped";
    case 0x05: return "Heartbeat" + node(n) + ": Operational";
    case 0x7F: return "Heartbeat" + node(n) + ": Pre-operational";
    default: return "Heartbeat" + node(n) + format(": state %02X", m.Data[0] & 0x7Fu);
    }
}

}  // namespace

std::string monitorLine(const canlink::TCANMessage& msg)
{
    std::string data;
    char pair[3];
    for (std::uint8_t b : msg.bytes()) {
        std::snprintf(pair, sizeof pair, "%02X", b);
        data += pair;
    }
    char head[48];
    // The identifier in lower-case hex as the format " %3.3x" gives it; the data bytes upper case.
    std::snprintf(head, sizeof head, " %3.3x         %d         ", msg.ID, static_cast<int>(msg.bytes().size()));
    return head + data;
}

std::string describeFrame(const canlink::TCANMessage& m)
{
    const unsigned id = m.ID;
    const unsigned fn = id & 0x780;  // function code: the four bits above the node-ID
    const unsigned n = id & 0x7F;
    if (id == 0x000)
        return nmtText(m);
    if (id == 0x080)
        return m.Len == 1 ? format("SYNC counter %u", m.Data[0]) : std::string("SYNC");
    if (id == 0x100)
        return "TIME";
    if (id == 0x7E4)
        return "LSS response";
    if (id == 0x7E5)
        return "LSS request";
    if (id > 0x7FF || n == 0)
        return {};
    switch (fn) {
    case 0x080: return "EMCY" + node(n);
    case 0x180: return "TPDO1" + node(n);
    case 0x200: return "RPDO1" + node(n);
    case 0x280: return "TPDO2" + node(n);
    case 0x300: return "RPDO2" + node(n);
    case 0x380: return "TPDO3" + node(n);
    case 0x400: return "RPDO3" + node(n);
    case 0x480: return "TPDO4" + node(n);
    case 0x500: return "RPDO4" + node(n);
    case 0x580: return sdoText(m, false, n);
    case 0x600: return sdoText(m, true, n);
    case 0x700: return errorControlText(m, n);
    default: return {};
    }
}

std::string describedMonitorLine(const canlink::TCANMessage& msg, const PdoMap* pdos)
{
    std::string d = pdos ? describeMappedPdo(*pdos, msg) : std::string();
    if (d.empty())
        d = describeFrame(msg);
    return d.empty() ? monitorLine(msg) : monitorLine(msg) + "  " + d;
}

}  // namespace brisel
