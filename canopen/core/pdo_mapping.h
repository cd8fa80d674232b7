// A node's PDOs as its EDS or DCF maps them, and a PDO's data decoded by that mapping
// ("TPDO1 node 05: Digital input 1 = 0x12, Temperature = 23.5").
//
// The mapping objects 0x1600.. (RPDO) and 0x1A00.. (TPDO) list the mapped objects as
// UNSIGNED32 values: index (16 bits), sub-index (8), length in bits (8), packed into
// the PDO's data one after the other from bit 0 of byte 0, little-endian. The
// communication objects 0x1400.. and 0x1800.. give each PDO's COB-ID in sub-index 1
// (bit 31 set: the PDO is not valid; bit 29 set: a 29-bit identifier). A mapping whose
// communication object is missing takes the predefined connection set's COB-ID for
// PDOs 1 to 4. Values are the DCF's ParameterValue where it has one, else the
// DefaultValue, $NODEID standing for the node-ID.
//
// A mapped index below 0x0020 names a data type, not an object: a dummy entry that
// takes its bits in the PDO and is not shown.
//
// The node's own values of these objects, read from it by SDO, stand in for the
// file's where they are given (the file may then describe fewer mapping sub-indices
// than the node has); the objects they map are still named by the file.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "canlink/core/can_message.h"
#include "canopen/core/eds_file.h"

namespace brisel {

struct PdoMappedObject {
    std::uint16_t index = 0;
    std::uint8_t subIndex = 0;
    std::uint8_t bits = 0;
    std::string name;            // the EDS's ParameterName, or "6000:01" for an object it lacks
    std::uint16_t dataType = 0;  // 0: unknown (shown as hex)
    bool dummy = false;
};

struct Pdo {
    bool transmit = true;  // TPDO (the node sends it) or RPDO (the node receives it)
    unsigned number = 1;   // TPDO1 is mapping 0x1A00
    std::uint16_t cobId = 0;
    std::vector<PdoMappedObject> objects;

    unsigned bits() const;
};

struct PdoMap {
    std::uint8_t nodeId = 1;
    std::vector<Pdo> pdos;

    const Pdo* find(std::uint32_t cobId) const;
};

struct PdoMapRead {
    PdoMap map;
    // What kept a PDO out of the map, one line each ("TPDO2: 1A01:03 has no value").
    std::vector<std::string> problems;
};

// Values read from the node, by index << 8 | sub-index.
using PdoObjectValues = std::map<std::uint32_t, std::uint32_t>;

// 0x1400..0x1BFF: the communication and mapping objects of the RPDOs and TPDOs.
constexpr bool isPdoObject(std::uint16_t index) { return index >= 0x1400 && index <= 0x1BFF; }
constexpr std::uint32_t pdoObjectKey(std::uint16_t index, std::uint8_t subIndex)
{
    return static_cast<std::uint32_t>(index) << 8 | subIndex;
}

PdoMapRead pdoMapFromEds(const EdsFile& eds, std::uint8_t nodeId, const PdoObjectValues& read = {});

// "TPDO1 node 05: Digital input 1 = 0x12, Temperature = 23.5". Data shorter than the
// mapping give the objects that fit and name those that do not; bytes beyond the
// mapping are counted.
std::string describePdo(const Pdo& pdo, std::uint8_t nodeId, std::span<const std::uint8_t> data);

// The frame decoded when its identifier is one of the map's PDOs; empty otherwise.
std::string describeMappedPdo(const PdoMap& map, const canlink::TCANMessage& msg);

}  // namespace brisel
