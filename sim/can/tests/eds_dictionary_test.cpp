// can-sim's node serving the dictionary of an EDS or DCF: defaults by their data type,
// $NODEID and a DCF's configured values, access by the file, and the node's own
// objects kept where the file lacks them.
#include <gtest/gtest.h>

#include "common/testing/test_bytes.h"
#include "sim/can/core/canopen_node.h"
#include "sim/can/eds_dictionary.h"
#include "sim/can/tests/sim_fixture.h"

using namespace cansim;
using namespace std::chrono_literals;
using canlink::makeMessage;
using bb::test::Hex;
using bb::test::Vec;

namespace {

const char* const kDcf =
    "[1008]\nParameterName=Manufacturer device name\nDataType=0x0009\nAccessType=const\n"
    "DefaultValue=Pump controller PC-20\n"
    "[1017]\nParameterName=Producer heartbeat time\nDataType=0x0006\nAccessType=rw\nDefaultValue=0\n"
    "[1400sub1]\nParameterName=COB-ID used by RPDO\nDataType=0x0007\nAccessType=rw\nDefaultValue=$NODEID+0x200\n"
    "[2000]\nParameterName=Set point\nDataType=0x0002\nAccessType=rw\nDefaultValue=-5\nParameterValue=-7\n"
    "[2002]\nParameterName=Scale\nDataType=0x0008\nAccessType=ro\nDefaultValue=1.5\n"
    "[2300]\nParameterName=Record\nDataType=0x0020\nAccessType=rw\n";

}  // namespace

TEST(EdsDictionary, DefaultsByTypeNodeIdAndConfiguredValues)
{
    std::string error;
    const auto objects = dictionaryFromEds(kDcf, 5, &error);
    ASSERT_TRUE(objects) << error;
    ASSERT_EQ(objects->size(), 5u);  // the record of an unknown type is not served
    const ObjectSpec& name = (*objects)[0];
    EXPECT_EQ(name.value, Hex("50 75 6D 70 20 63 6F 6E 74 72 6F 6C 6C 65 72 20 50 43 2D 32 30"));
    EXPECT_TRUE(name.variable);
    EXPECT_FALSE(name.writable);
    EXPECT_EQ(name.size, kVariableSize);
    EXPECT_EQ((*objects)[2].value, Hex("05 02 00 00"));  // $NODEID+0x200 for node 5
    EXPECT_EQ((*objects)[3].value, Hex("F9"));           // the DCF's -7 before the default's -5
    EXPECT_EQ((*objects)[4].value, Hex("00 00 C0 3F"));  // REAL32 1.5

    EXPECT_FALSE(dictionaryFromEds("[1000]\nParameterName=D\nDataType=7\nAccessType=ro\nDefaultValue=x1\n", 5, &error));
    EXPECT_EQ(error, "line 1: 1000:00: \"x1\" is no UNSIGNED32");
    EXPECT_FALSE(dictionaryFromEds("[1000]\nDataType=7\n", 5, &error));
    EXPECT_EQ(error, "line 1: [1000] has no ParameterName");
}

TEST(EdsDictionary, TheNodeServesTheFileAndKeepsItsOwnObjects)
{
    std::string error;
    CanopenNodeOptions options{5, 0, 0};
    options.dictionary = *dictionaryFromEds(kDcf, 5, &error);
    CanBus bus;
    test::Recorder tool;
    CanopenNode node(options);
    bus.attach(tool);
    bus.attach(node);
    bus.powerOn(0ms);
    const auto ask = [&](const char* hex) {
        tool.frames.clear();
        bus.send(makeMessage(0x605, Hex(hex)), &tool, 0ms);
        return tool.frames.empty() ? std::vector<std::uint8_t>{} : Vec(tool.frames[0].bytes());
    };
    EXPECT_EQ(ask("40 08 10 00 00 00 00 00"), Hex("41 08 10 00 15 00 00 00"));  // 21 characters, segmented
    EXPECT_EQ(ask("40 00 20 00 00 00 00 00"), Hex("4F 00 20 00 F9 00 00 00"));
    EXPECT_EQ(ask("2F 02 20 00 01 00 00 00"), Hex("80 02 20 00 02 00 01 06"));  // read only by the file
    EXPECT_EQ(ask("40 00 10 00 00 00 00 00"), Hex("80 00 10 00 00 00 02 06"));  // 1000 is not in the file
    // The I/O objects come from the node's own dictionary.
    EXPECT_EQ(ask("40 00 62 00 00 00 00 00"), Hex("4F 00 62 00 08 00 00 00"));
    // A reset of the application brings the file's values back.
    EXPECT_EQ(ask("2F 00 20 00 03 00 00 00"), Hex("60 00 20 00 00 00 00 00"));
    bus.send(makeMessage(0x000, {0x81, 0x05}), &tool, 10ms);
    EXPECT_EQ(node.value(0x2000, 0), 0xF9u);
}
