// The CANopen basic data types (CiA 301, object dictionary indices 0001..001B) as an
// object's value is read and written: decode turns the bytes of an SDO answer into
// the text shown beside them, encode turns a typed value into the bytes to write (the
// size comes with them). All values are little-endian on the bus.
//
// Texts: BOOLEAN "TRUE"/"FALSE"; INTEGERn in decimal; UNSIGNEDn as "0x" and two hex
// digits a byte ("0x03E8"; encode also takes decimal); REAL32/64 in decimal with the
// digits that round-trip; VISIBLE_STRING as its characters; UNICODE_STRING as UTF-8;
// OCTET_STRING and DOMAIN as hex pairs ("01 02 FF"); TIME_OF_DAY as
// "YYYY-MM-DD hh:mm:ss.zzz" (days from 1984-01-01 and milliseconds after midnight);
// TIME_DIFFERENCE as "<days> d hh:mm:ss.zzz".
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brisel {

enum class DataType : std::uint16_t {
    Boolean = 0x0001,
    Integer8 = 0x0002,
    Integer16 = 0x0003,
    Integer32 = 0x0004,
    Unsigned8 = 0x0005,
    Unsigned16 = 0x0006,
    Unsigned32 = 0x0007,
    Real32 = 0x0008,
    VisibleString = 0x0009,
    OctetString = 0x000A,
    UnicodeString = 0x000B,
    TimeOfDay = 0x000C,
    TimeDifference = 0x000D,
    Domain = 0x000F,
    Integer24 = 0x0010,
    Real64 = 0x0011,
    Integer40 = 0x0012,
    Integer48 = 0x0013,
    Integer56 = 0x0014,
    Integer64 = 0x0015,
    Unsigned24 = 0x0016,
    Unsigned40 = 0x0018,
    Unsigned48 = 0x0019,
    Unsigned56 = 0x001A,
    Unsigned64 = 0x001B,
};

// The type for an object dictionary's data type index; empty for one not listed above.
std::optional<DataType> dataTypeFromIndex(std::uint16_t index);
// "UNSIGNED16", "VISIBLE_STRING".
std::string_view dataTypeName(DataType type);
// The size in bytes of a value of the type; empty for the strings and DOMAIN.
std::optional<std::size_t> dataTypeSize(DataType type);

// The value's text; empty when the bytes do not fit the type (a wrong size).
std::optional<std::string> decodeValue(DataType type, std::span<const std::uint8_t> bytes);

struct Encoded {
    std::vector<std::uint8_t> bytes;
    std::string error;  // empty: encoded; else what is wrong, in words
    explicit operator bool() const { return error.empty(); }
};
Encoded encodeValue(DataType type, std::string_view text);

}  // namespace brisel
