// Decoding an EDS connection's words and path.
#include "ethernetip/core/eds_connection.h"

namespace gristel {

EdsTriggerTransport DecodeTriggerTransport(std::uint32_t word)
{
    EdsTriggerTransport t;
    t.transportClasses = std::uint16_t(word & 0xFFFF);
    t.cyclic = word & (1u << 16);
    t.changeOfState = word & (1u << 17);
    t.applicationTriggered = word & (1u << 18);
    // One application type is set; should a file set several, the strongest counts.
    if (word & (1u << 26))
        t.application = EdsApplication::ExclusiveOwner;
    else if (word & (1u << 27))
        t.application = EdsApplication::RedundantOwner;
    else if (word & (1u << 25))
        t.application = EdsApplication::InputOnly;
    else if (word & (1u << 24))
        t.application = EdsApplication::ListenOnly;
    t.server = word & (1u << 31);
    return t;
}

std::string ApplicationText(EdsApplication application)
{
    switch (application) {
    case EdsApplication::ExclusiveOwner: return "exclusive owner";
    case EdsApplication::InputOnly: return "input only";
    case EdsApplication::ListenOnly: return "listen only";
    case EdsApplication::RedundantOwner: return "redundant owner";
    case EdsApplication::Unspecified: break;
    }
    return "no application type";
}

namespace {

EdsDirection DecodeDirection(std::uint32_t word, int sizeBit, int formatShift, int typeShift, int priorityShift)
{
    EdsDirection d;
    d.fixedSize = word & (1u << sizeBit);
    d.variableSize = word & (1u << (sizeBit + 1));
    d.realTimeFormat = std::uint8_t((word >> formatShift) & 0x7);
    d.nullType = word & (1u << typeShift);
    d.multicast = word & (1u << (typeShift + 1));
    d.pointToPoint = word & (1u << (typeShift + 2));
    d.priorities = std::uint8_t((word >> priorityShift) & 0xF);
    return d;
}

}  // namespace

EdsConnectionParameters DecodeConnectionParameters(std::uint32_t word)
{
    return {DecodeDirection(word, 0, 8, 16, 24), DecodeDirection(word, 2, 12, 20, 28)};
}

EdsPathSegments ReadConnectionPath(bb::ByteSpan path)
{
    EdsPathSegments s;
    std::size_t i = 0;
    // An 8-bit value (one byte after the segment type) or a 16-bit one (a pad byte,
    // then two bytes low first); empty when the path ends inside it.
    auto value = [&](bool wide) -> std::optional<std::uint16_t> {
        if (!wide) {
            if (i + 2 > path.size())
                return std::nullopt;
            const std::uint16_t v = path[i + 1];
            i += 2;
            return v;
        }
        if (i + 4 > path.size())
            return std::nullopt;
        const auto v = std::uint16_t(path[i + 2] | (path[i + 3] << 8));
        i += 4;
        return v;
    };
    while (i < path.size()) {
        const std::uint8_t type = path[i];
        std::optional<std::uint16_t> v;
        switch (type) {
        case 0x20:
        case 0x21:
            v = value(type == 0x21);
            if (v && !s.classId)
                s.classId = v;
            break;
        case 0x24:
        case 0x25:
            v = value(type == 0x25);
            if (v && !s.instance)
                s.instance = v;
            break;
        case 0x2C:
        case 0x2D:
            v = value(type == 0x2D);
            if (v)
                s.points.push_back(*v);
            break;
        case 0x34:
            // Electronic key: key format 4 and eight bytes of key data.
            if (i + 10 <= path.size() && path[i + 1] == 0x04) {
                i += 10;
                continue;
            }
            break;
        default: break;
        }
        if (!v) {
            s.understood = false;
            return s;
        }
    }
    return s;
}

EdsPoints PointsOf(const EdsPathSegments& path)
{
    EdsPoints p;
    if (path.points.size() >= 2) {
        p.ot = path.points[0];
        p.to = path.points[1];
    } else if (path.points.size() == 1) {
        p.to = path.points[0];
    }
    return p;
}

const EdsConnection* DefaultEdsConnection(const EdsFile& file)
{
    for (const EdsConnection& c : file.connections)
        if (DecodeTriggerTransport(c.triggerTransport).application == EdsApplication::ExclusiveOwner)
            return &c;
    return nullptr;
}

std::string ConnectionLabel(const EdsConnection& c)
{
    const std::string kind = ApplicationText(DecodeTriggerTransport(c.triggerTransport).application);
    const std::string name = c.name.empty() ? std::string("(no name)") : c.name;
    return "Connection" + std::to_string(c.number) + ": " + name + " (" + kind + ")";
}

}  // namespace gristel
