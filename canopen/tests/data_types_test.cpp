// The CANopen data types: every type decoded from its bytes and encoded back from its
// text (a table), the sizes, and the values that are refused in words.
#include <gtest/gtest.h>

#include "canopen/core/data_types.h"
#include "common/testing/test_bytes.h"

using namespace brisel;
using bb::test::Hex;

TEST(DataTypes, EveryTypeDecodesAndEncodesBackByteForByte)
{
    struct Case {
        DataType type;
        const char* bytes;  // little-endian, as on the bus
        const char* text;
    };
    const Case cases[] = {
        {DataType::Boolean, "01", "TRUE"},
        {DataType::Boolean, "00", "FALSE"},
        {DataType::Integer8, "80", "-128"},
        {DataType::Integer16, "FE FF", "-2"},
        {DataType::Integer24, "00 00 80", "-8388608"},
        {DataType::Integer32, "78 56 34 12", "305419896"},
        {DataType::Integer40, "FF FF FF FF FF", "-1"},
        {DataType::Integer48, "01 00 00 00 00 80", "-140737488355327"},
        {DataType::Integer56, "FF FF FF FF FF FF 7F", "36028797018963967"},
        {DataType::Integer64, "00 00 00 00 00 00 00 80", "-9223372036854775808"},
        {DataType::Unsigned8, "12", "0x12"},
        {DataType::Unsigned16, "E8 03", "0x03E8"},
        {DataType::Unsigned24, "01 02 03", "0x030201"},
        {DataType::Unsigned32, "91 01 0F 00", "0x000F0191"},
        {DataType::Unsigned40, "01 00 00 00 FF", "0xFF00000001"},
        {DataType::Unsigned48, "FF FF FF FF FF FF", "0xFFFFFFFFFFFF"},
        {DataType::Unsigned56, "07 06 05 04 03 02 01", "0x01020304050607"},
        {DataType::Unsigned64, "FF FF FF FF FF FF FF FF", "0xFFFFFFFFFFFFFFFF"},
        {DataType::Real32, "00 00 BC 41", "23.5"},           // 0x41BC0000
        {DataType::Real32, "CD CC CC 3D", "0.1"},            // shortest text that reads back the same
        {DataType::Real64, "00 00 00 00 00 00 F8 BF", "-1.5"},
        {DataType::VisibleString, "31 2E 30 2E 37", "1.0.7"},
        {DataType::VisibleString, "", ""},
        {DataType::OctetString, "01 A2 FF", "01 A2 FF"},
        {DataType::Domain, "00 01 02 03 04 05 06 07 08", "00 01 02 03 04 05 06 07 08"},
        {DataType::UnicodeString, "41 00 E4 00 AC 20 3D D8 00 DE", "A\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80"},  // Aä€😀
        // milliseconds after midnight (28 bits), then days since 1984-01-01
        {DataType::TimeOfDay, "00 00 00 00 00 00", "1984-01-01 00:00:00.000"},
        {DataType::TimeOfDay, "E7 03 00 00 A2 3C", "2026-07-01 00:00:00.999"},  // day 15522
        {DataType::TimeOfDay, "FF 5B 26 05 3B 01", "1984-11-11 23:59:59.999"},  // 86399999 ms, day 315 (a leap year)
        {DataType::TimeDifference, "FC CE 38 00 03 00", "3 d 01:02:03.004"},   // 3723004 ms
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(dataTypeName(c.type)) + " " + c.text);
        EXPECT_EQ(decodeValue(c.type, Hex(c.bytes)), std::string(c.text));
        const Encoded e = encodeValue(c.type, c.text);
        EXPECT_EQ(e.error, "");
        EXPECT_EQ(e.bytes, Hex(c.bytes));
    }
}

TEST(DataTypes, SizesIndicesAndOtherWaysOfWritingAValue)
{
    EXPECT_EQ(dataTypeSize(DataType::Unsigned24), 3u);
    EXPECT_EQ(dataTypeSize(DataType::TimeOfDay), 6u);
    EXPECT_EQ(dataTypeSize(DataType::Domain), std::nullopt);
    EXPECT_EQ(dataTypeFromIndex(0x0007), DataType::Unsigned32);
    EXPECT_EQ(dataTypeFromIndex(0x000E), std::nullopt);  // not a basic type
    EXPECT_EQ(dataTypeFromIndex(0x0017), std::nullopt);
    EXPECT_EQ(dataTypeName(DataType::VisibleString), "VISIBLE_STRING");

    EXPECT_EQ(encodeValue(DataType::Unsigned16, "1000").bytes, Hex("E8 03"));  // decimal too
    EXPECT_EQ(encodeValue(DataType::Unsigned8, " 0x7f ").bytes, Hex("7F"));
    EXPECT_EQ(encodeValue(DataType::Boolean, "1").bytes, Hex("01"));
    EXPECT_EQ(encodeValue(DataType::OctetString, "01A2").bytes, Hex("01 A2"));
    EXPECT_EQ(encodeValue(DataType::TimeDifference, "0 d 00:00:01").bytes, Hex("E8 03 00 00 00 00"));
    // A name padded with NULs shows up to the first.
    EXPECT_EQ(decodeValue(DataType::VisibleString, Hex("43 53 00 00")), "CS");
}

TEST(DataTypes, WrongSizesAndValuesAreRefused)
{
    EXPECT_EQ(decodeValue(DataType::Unsigned16, Hex("01")), std::nullopt);
    EXPECT_EQ(decodeValue(DataType::Real64, Hex("00 00 00 00")), std::nullopt);
    EXPECT_EQ(decodeValue(DataType::UnicodeString, Hex("41")), std::nullopt);
    EXPECT_EQ(decodeValue(DataType::TimeOfDay, Hex("00 5C 26 05 00 00")), std::nullopt);  // 86400000 ms

    const struct {
        DataType type;
        const char* text;
        const char* error;
    } refused[] = {
        {DataType::Integer8, "128", "value out of range for INTEGER8 (-128 to 127)"},
        {DataType::Integer8, "-129", "value out of range for INTEGER8 (-128 to 127)"},
        {DataType::Unsigned16, "65536", "value out of range for UNSIGNED16 (0 to 65535)"},
        {DataType::Unsigned8, "-1", "value out of range for UNSIGNED8 (0 to 255)"},
        {DataType::Unsigned32, "12ab", "value out of range for UNSIGNED32 (0 to 4294967295)"},
        {DataType::Boolean, "yes", "a BOOLEAN is TRUE or FALSE"},
        {DataType::Real32, "1,5", "not a number for REAL32"},
        {DataType::VisibleString, "tab\there", "a VISIBLE_STRING holds printable ASCII characters only"},
        {DataType::Domain, "0G", "bytes are written as hex pairs (\"01 A2 FF\")"},
        {DataType::UnicodeString, "\xC3", "not UTF-8 text"},
        {DataType::TimeOfDay, "1983-12-31 00:00:00", "a time of day lies from 1984-01-01 to 2163-06-06"},
        {DataType::TimeOfDay, "2026-02-30 00:00:00", "a time of day is written \"YYYY-MM-DD hh:mm:ss.zzz\""},
        {DataType::TimeOfDay, "2026-01-01 24:00:00", "a time of day is written \"YYYY-MM-DD hh:mm:ss.zzz\""},
        {DataType::TimeDifference, "3 days", "a time difference is written \"<days> d hh:mm:ss.zzz\""},
    };
    for (const auto& r : refused) {
        const Encoded e = encodeValue(r.type, r.text);
        EXPECT_FALSE(e) << r.text;
        EXPECT_EQ(e.error, r.error) << r.text;
    }
}
