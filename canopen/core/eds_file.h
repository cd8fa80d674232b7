// A CANopen node's electronic data sheet (EDS) or device configuration file (DCF),
// CiA 306: the object dictionary as the file describes it.
//
// The file is INI-like: [sections] of key=value lines. Each object has a section named
// by its index in hex ("[1018]"); the sub-objects of an ARRAY or RECORD have theirs
// ("[1018sub1]"). A plain variable (ObjectType 7, the default) and every sub-object
// carry ParameterName, DataType and AccessType, and may carry DefaultValue, PDOMapping,
// LowLimit, HighLimit and, in a DCF, ParameterValue. An ARRAY may give its sub-objects
// in compact form (CompactSubObj=N: sub 0 holds N, subs 1..N share the array's type,
// access and mapping, named by a [1600Name] section or by the array's name and number).
// [MandatoryObjects], [OptionalObjects] and [ManufacturerObjects] list the objects; a
// DCF's [DeviceComissioning] gives the node-ID that $NODEID in values stands for.
//
// Reading is tolerant of what real files contain: comments (';' or '#' at the start of
// a line), any case in section names and keys, blanks around '=' and at line ends, CR
// LF line ends, a UTF-8 byte order mark, unknown sections and keys, and missing
// optional keys. What leaves the dictionary unclear is an error that names the line:
// a line that is neither section, key nor comment, a variable without a name, data
// type or access type, a number that is not one, an access type that is none of the
// standard's, a section given twice, an object listed without a section of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brisel {

enum class EdsAccess { ReadOnly, WriteOnly, ReadWrite, Constant };

// One readable or writable entry: a variable object or a sub-object.
struct EdsEntry {
    std::uint16_t index = 0;
    std::uint8_t subIndex = 0;
    std::string name;               // ParameterName
    std::uint16_t dataType = 0;     // the data type's index (0x0007: UNSIGNED32)
    EdsAccess access = EdsAccess::ReadOnly;
    std::string defaultValue;       // as written, $NODEID unresolved
    std::optional<std::string> parameterValue;  // a DCF's configured value
    bool pdoMapping = false;
    std::string lowLimit;           // empty: none
    std::string highLimit;
    int line = 0;                   // the line of the entry's section

    bool readable() const { return access != EdsAccess::WriteOnly; }
    bool writable() const { return access == EdsAccess::WriteOnly || access == EdsAccess::ReadWrite; }
};

struct EdsFile {
    std::vector<EdsEntry> entries;  // sorted by index, then sub-index
    std::optional<std::uint8_t> nodeId;  // a DCF's node-ID

    const EdsEntry* find(std::uint16_t index, std::uint8_t subIndex) const;
};

struct EdsRead {
    std::optional<EdsFile> file;
    std::string error;  // "line 12: [1018sub1] has no DataType"
};

EdsRead readEds(std::string_view text);

// A number as CiA 306 writes it: decimal, "0x" hex or octal with a leading 0, and
// "$NODEID" (any case) added to it ("$NODEID+0x180", "0x200+$NODEID"). Empty when it
// is none, or names $NODEID and no node-ID is known.
std::optional<std::uint64_t> edsNumber(std::string_view text, std::optional<std::uint8_t> nodeId = std::nullopt);

// "ro", "wo", "rw", "rwr", "rww", "const" in any case.
std::optional<EdsAccess> edsAccess(std::string_view text);

}  // namespace brisel
