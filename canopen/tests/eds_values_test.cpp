// Values by the EDS: what an SDO result shows beside its bytes, and typed writes
// checked before anything is sent.
#include <gtest/gtest.h>

#include "canopen/core/eds_values.h"
#include "common/testing/test_bytes.h"

using namespace brisel;
using bb::test::Hex;

namespace {

EdsFile sample()
{
    const EdsRead r = readEds(
        "[1008]\nParameterName=Manufacturer device name\nDataType=9\nAccessType=const\n"
        "[1018sub1]\nParameterName=Vendor-ID\nDataType=7\nAccessType=ro\n"
        "[1017]\nParameterName=Producer heartbeat time\nDataType=6\nAccessType=rw\nLowLimit=10\nHighLimit=60000\n"
        "[1400sub1]\nParameterName=COB-ID used by RPDO\nDataType=7\nAccessType=rw\n"
        "LowLimit=$NODEID+0x200\nHighLimit=$NODEID+0x200\n"
        "[2000]\nParameterName=Set point\nDataType=2\nAccessType=rw\nLowLimit=-100\nHighLimit=0x64\n"
        "[2002]\nParameterName=Scale\nDataType=8\nAccessType=wo\nLowLimit=0.5\nHighLimit=2\n"
        "[2200]\nParameterName=Recipe\nDataType=0xF\nAccessType=rw\n"
        "[2300]\nParameterName=Record\nDataType=0x20\nAccessType=rw\n");
    EXPECT_TRUE(r.file) << r.error;
    return *r.file;
}

}  // namespace

TEST(EdsValues, ResultsAreShownByTheirDataType)
{
    const EdsFile eds = sample();
    EXPECT_EQ(describeValue(*eds.find(0x1018, 1), Hex("BB 00 00 00")), "Vendor-ID = 0x000000BB");
    EXPECT_EQ(describeValue(*eds.find(0x1008, 0), Hex("43 53 49 4D")), "Manufacturer device name = CSIM");
    EXPECT_EQ(describeValue(*eds.find(0x2000, 0), Hex("9C")), "Set point = -100");
    EXPECT_EQ(describeValue(*eds.find(0x1018, 1), Hex("01 02")), "Vendor-ID = 01 02 (not a UNSIGNED32)");
    EXPECT_EQ(describeValue(*eds.find(0x2300, 0), Hex("01 02")), "Record = 01 02");
}

TEST(EdsValues, TypedWritesAreEncodedOrRefusedInWordsBeforeSending)
{
    const EdsFile eds = sample();
    const struct {
        std::uint16_t index;
        std::uint8_t sub;
        const char* value;
        const char* bytes;  // nullptr: refused
        const char* error;
    } cases[] = {
        {0x1017, 0, "1000", "E8 03", ""},
        {0x1017, 0, "10", "0A 00", ""},          // the low limit itself
        {0x1017, 0, "60000", "60 EA", ""},       // the high limit itself
        {0x2000, 0, "-100", "9C", ""},
        {0x2002, 0, "1.5", "00 00 C0 3F", ""},   // write-only takes a write
        {0x2200, 0, "01 02 03 04 05 06", "01 02 03 04 05 06", ""},
        {0x1400, 1, "0x205", "05 02 00 00", ""},  // $NODEID+0x200 for node 5
        {0x1008, 0, "X", nullptr, "1008:00 Manufacturer device name is constant"},
        {0x1018, 1, "1", nullptr, "1018:01 Vendor-ID is read only"},
        {0x1234, 0, "1", nullptr, "1234:00 is not in the EDS"},
        {0x1017, 0, "9", nullptr, "1017:00 Producer heartbeat time: 9 is below the low limit 10"},
        {0x1017, 0, "60001", nullptr, "1017:00 Producer heartbeat time: 60001 is above the high limit 60000"},
        {0x1017, 0, "70000", nullptr,
         "1017:00 Producer heartbeat time: value out of range for UNSIGNED16 (0 to 65535)"},
        {0x2000, 0, "-101", nullptr, "2000:00 Set point: -101 is below the low limit -100"},
        {0x2000, 0, "101", nullptr, "2000:00 Set point: 101 is above the high limit 0x64"},
        {0x2002, 0, "2.5", nullptr, "2002:00 Scale: 2.5 is above the high limit 2"},
        {0x1400, 1, "0x206", nullptr, "1400:01 COB-ID used by RPDO: 0x206 is above the high limit $NODEID+0x200"},
        {0x2300, 0, "1", nullptr, "2300:00 Record: data type 0020 takes no typed value"},
    };
    for (const auto& c : cases) {
        const TypedWrite w = encodeTypedWrite(eds, c.index, c.sub, c.value, 5);
        if (c.bytes) {
            EXPECT_EQ(w.error, "") << c.value;
            EXPECT_EQ(w.bytes, Hex(c.bytes)) << c.value;
        } else {
            EXPECT_FALSE(w) << c.value;
            EXPECT_EQ(w.error, c.error) << c.value;
        }
    }
}
