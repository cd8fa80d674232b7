#include "canopen/core/pdo_mapping.h"

#include <cstdio>
#include <optional>
#include <set>

#include "canopen/core/data_types.h"

namespace brisel {

namespace {

constexpr unsigned kFrameBits = 64;
constexpr std::uint32_t kCobIdInvalid = 0x80000000u;
constexpr std::uint32_t kCobIdExtended = 0x20000000u;

std::string hex(const char* fmt, unsigned a, unsigned b = 0)
{
    char buf[128];
    std::snprintf(buf, sizeof buf, fmt, a, b);
    return buf;
}

std::string pdoName(bool transmit, unsigned number)
{
    return (transmit ? "TPDO" : "RPDO") + std::to_string(number);
}

// The values of the PDO objects as the node has them: read from it, else the DCF's
// configured value, else the file's default.
class Values {
public:
    Values(const EdsFile& eds, std::uint8_t nodeId, const PdoObjectValues& read)
        : m_eds(eds), m_nodeId(nodeId), m_read(read)
    {
    }
    bool known(std::uint16_t index, std::uint8_t sub) const
    {
        return m_read.count(pdoObjectKey(index, sub)) || m_eds.find(index, sub);
    }
    std::optional<std::uint64_t> of(std::uint16_t index, std::uint8_t sub) const
    {
        if (const auto it = m_read.find(pdoObjectKey(index, sub)); it != m_read.end())
            return it->second;
        const EdsEntry* e = m_eds.find(index, sub);
        if (!e)
            return std::nullopt;
        return edsNumber(e->parameterValue ? *e->parameterValue : e->defaultValue, m_nodeId);
    }
    const EdsFile& eds() const { return m_eds; }
    std::uint8_t nodeId() const { return m_nodeId; }

private:
    const EdsFile& m_eds;
    std::uint8_t m_nodeId;
    const PdoObjectValues& m_read;
};

// The COB-ID of a PDO, or the reason it has none that a frame can carry.
struct CobId {
    std::optional<std::uint16_t> id;
    std::string problem;  // empty with no id: the PDO is switched off, nothing to say
};

CobId cobIdOf(const Values& values, bool transmit, unsigned n)
{
    const std::uint16_t comm = static_cast<std::uint16_t>((transmit ? 0x1800 : 0x1400) + n);
    if (!values.known(comm, 1)) {
        if (n < 4)  // the predefined connection set
            return {static_cast<std::uint16_t>((transmit ? 0x180 : 0x200) + 0x100 * n + values.nodeId()), {}};
        return {std::nullopt, hex("%04X:01 (its COB-ID) is not in the file", comm)};
    }
    const auto v = values.of(comm, 1);
    if (!v || *v > 0xFFFFFFFFu)
        return {std::nullopt, hex("%04X:01 (its COB-ID) is no number", comm)};
    if (*v & kCobIdInvalid)
        return {};
    if (*v & kCobIdExtended)
        return {std::nullopt, "a 29-bit COB-ID, which the converter does not carry"};
    return {static_cast<std::uint16_t>(*v & canlink::kMaxCanId), {}};
}

// One mapping object read into a PDO; false with *problem when it cannot be used.
bool readMapping(const Values& values, std::uint16_t mapIndex, Pdo& pdo, std::string* problem)
{
    const auto n = values.of(mapIndex, 0);
    if (!n || *n > 0x40) {
        *problem = hex("%04X:00 (the number of mapped objects) is no number from 0 to 64", mapIndex);
        return false;
    }
    unsigned bits = 0;
    for (unsigned sub = 1; sub <= *n; ++sub) {
        const auto v = values.of(mapIndex, static_cast<std::uint8_t>(sub));
        if (!v || *v > 0xFFFFFFFFu || (*v & 0xFF) == 0) {
            *problem = hex("%04X:%02X maps no object (an index, sub-index and length in bits)", mapIndex, sub);
            return false;
        }
        PdoMappedObject o;
        o.index = static_cast<std::uint16_t>(*v >> 16);
        o.subIndex = static_cast<std::uint8_t>(*v >> 8);
        o.bits = static_cast<std::uint8_t>(*v);
        o.dummy = o.index < 0x0020;
        if (const EdsEntry* object = o.dummy ? nullptr : values.eds().find(o.index, o.subIndex)) {
            o.name = object->name;
            o.dataType = object->dataType;
        } else {
            o.name = hex("%04X:%02X", o.index, o.subIndex);
        }
        bits += o.bits;
        pdo.objects.push_back(std::move(o));
    }
    if (bits > kFrameBits) {
        *problem = "maps " + std::to_string(bits) + " bits, more than the 64 of a CAN frame";
        return false;
    }
    return true;
}

// `bits` bits from bit `offset` of the data, little-endian.
std::uint64_t bitField(std::span<const std::uint8_t> data, unsigned offset, unsigned bits)
{
    std::uint64_t v = 0;
    for (unsigned i = 0; i < bits; ++i) {
        const unsigned at = offset + i;
        if ((data[at / 8] >> (at % 8)) & 1u)
            v |= std::uint64_t(1) << i;
    }
    return v;
}

std::vector<std::uint8_t> fieldBytes(std::uint64_t v, unsigned bits)
{
    std::vector<std::uint8_t> out((bits + 7) / 8);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::uint8_t>(v >> (8 * i));
    return out;
}

std::string hexPairs(std::span<const std::uint8_t> bytes)
{
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        out += hex(i ? " %02X" : "%02X", bytes[i]);
    return out;
}

bool isInteger(DataType t, bool& isSigned)
{
    const auto v = static_cast<std::uint16_t>(t);
    isSigned = (v >= 0x0002 && v <= 0x0004) || v == 0x0010 || (v >= 0x0012 && v <= 0x0015);
    const bool isUnsigned = (v >= 0x0005 && v <= 0x0007) || v == 0x0016 || (v >= 0x0018 && v <= 0x001B);
    return isSigned || isUnsigned;
}

// A mapped object's value: by its data type when the bits fit it; an integer mapped
// with fewer bits than its type is read from those bits (a 1-bit BOOLEAN, a 4-bit
// UNSIGNED8); anything else as hex pairs.
std::string valueText(const PdoMappedObject& o, std::uint64_t raw)
{
    const std::vector<std::uint8_t> bytes = fieldBytes(raw, o.bits);
    const auto type = dataTypeFromIndex(o.dataType);
    if (!type)
        return hexPairs(bytes);
    const auto size = dataTypeSize(*type);
    if ((size && o.bits == *size * 8) || (!size && o.bits % 8 == 0))
        if (const auto text = decodeValue(*type, bytes))
            return *text;
    if (size && o.bits < *size * 8) {
        bool isSigned = false;
        if (*type == DataType::Boolean)
            return raw ? "TRUE" : "FALSE";
        if (isInteger(*type, isSigned)) {
            if (!isSigned) {
                char buf[24];
                std::snprintf(buf, sizeof buf, "0x%0*llX", static_cast<int>(bytes.size() * 2),
                              static_cast<unsigned long long>(raw));
                return buf;
            }
            const int shift = 64 - o.bits;
            return std::to_string(static_cast<std::int64_t>(raw << shift) >> shift);
        }
    }
    return hexPairs(bytes) + " (" + std::to_string(o.bits) + " bits of a " + std::string(dataTypeName(*type)) + ")";
}

}  // namespace

unsigned Pdo::bits() const
{
    unsigned n = 0;
    for (const PdoMappedObject& o : objects)
        n += o.bits;
    return n;
}

const Pdo* PdoMap::find(std::uint32_t cobId) const
{
    for (const Pdo& p : pdos)
        if (p.cobId == cobId)
            return &p;
    return nullptr;
}

PdoMapRead pdoMapFromEds(const EdsFile& eds, std::uint8_t nodeId, const PdoObjectValues& readValues)
{
    PdoMapRead read;
    read.map.nodeId = nodeId;
    const Values values(eds, nodeId, readValues);
    // The mapping objects the file describes or the node was read for, in index order.
    std::set<std::uint16_t> mappings;
    for (const EdsEntry& e : eds.entries)
        mappings.insert(e.index);
    for (const auto& [key, value] : readValues)
        mappings.insert(static_cast<std::uint16_t>(key >> 8));
    for (const std::uint16_t index : mappings) {
        const bool transmit = index >= 0x1A00 && index <= 0x1BFF;
        if (!transmit && !(index >= 0x1600 && index <= 0x17FF))
            continue;
        if (!values.known(index, 0))
            continue;  // a sub-object read or described without the count: not a mapping to use yet
        const unsigned n = index - (transmit ? 0x1A00u : 0x1600u);
        Pdo pdo;
        pdo.transmit = transmit;
        pdo.number = n + 1;
        std::string problem;
        if (!readMapping(values, index, pdo, &problem)) {
            read.problems.push_back(pdoName(transmit, pdo.number) + ": " + problem);
            continue;
        }
        if (pdo.objects.empty())
            continue;  // nothing mapped: the PDO carries no data to decode
        const CobId cob = cobIdOf(values, transmit, n);
        if (!cob.id) {
            if (!cob.problem.empty())
                read.problems.push_back(pdoName(transmit, pdo.number) + ": " + cob.problem);
            continue;
        }
        pdo.cobId = *cob.id;
        if (const Pdo* other = read.map.find(pdo.cobId)) {
            read.problems.push_back(pdoName(transmit, pdo.number) + hex(": COB-ID %03X is ", pdo.cobId) +
                                    pdoName(other->transmit, other->number) + "'s too");
            continue;
        }
        read.map.pdos.push_back(std::move(pdo));
    }
    return read;
}

std::string describePdo(const Pdo& pdo, std::uint8_t nodeId, std::span<const std::uint8_t> data)
{
    std::string text = pdoName(pdo.transmit, pdo.number) + hex(" node %02X", nodeId);
    std::string values;
    std::string missing;
    const unsigned have = static_cast<unsigned>(data.size()) * 8;
    unsigned offset = 0;
    for (const PdoMappedObject& o : pdo.objects) {
        const unsigned at = offset;
        offset += o.bits;
        if (o.dummy)
            continue;
        if (at + o.bits > have) {
            missing += (missing.empty() ? "" : ", ") + o.name;
            continue;
        }
        values += (values.empty() ? ": " : ", ") + o.name + " = " + valueText(o, bitField(data, at, o.bits));
    }
    text += values;
    const unsigned needed = (pdo.bits() + 7) / 8;
    if (data.size() < needed)
        text += (values.empty() ? ": only " : "; only ") + std::to_string(data.size()) + " of " +
                std::to_string(needed) + " bytes" + (missing.empty() ? "" : ", no " + missing);
    else if (data.size() > needed)
        text += "; " + std::to_string(data.size() - needed) + (data.size() - needed == 1 ? " byte" : " bytes") +
                " beyond the mapping";
    return text;
}

std::string describeMappedPdo(const PdoMap& map, const canlink::TCANMessage& msg)
{
    const Pdo* pdo = map.find(msg.ID);
    return pdo ? describePdo(*pdo, map.nodeId, msg.bytes()) : std::string();
}

}  // namespace brisel
