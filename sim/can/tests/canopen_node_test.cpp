// The simulated CANopen node: NMT states, heartbeat, SDO with abort codes, PDOs.
#include <gtest/gtest.h>

#include "common/testing/test_bytes.h"
#include "sim/can/core/canopen_node.h"
#include "sim/can/tests/sim_fixture.h"

using namespace cansim;
using namespace std::chrono_literals;
using canlink::makeMessage;
using bb::test::Hex;
using bb::test::Vec;

namespace {

struct Fixture {
    CanBus bus;
    test::Recorder tool;
    CanopenNode node;
    explicit Fixture(CanopenNodeOptions o = {5, 1000, 0}) : node(o)
    {
        bus.attach(tool);
        bus.attach(node);
        bus.powerOn(0ms);
    }
    void send(const TCANMessage& m, Millis now = 0ms) { bus.send(m, &tool, now); }
    // The node's answer to one frame.
    std::vector<TCANMessage> exchange(const TCANMessage& m, Millis now = 0ms)
    {
        tool.frames.clear();
        send(m, now);
        return tool.frames;
    }
    void advance(Millis to)
    {
        while (auto d = bus.nextDeadline()) {
            if (*d > to)
                break;
            bus.onTime(*d);
        }
    }
};

TCANMessage sdo(const char* hex)
{
    const auto b = Hex(hex);
    return makeMessage(0x605, b);
}

}  // namespace

TEST(CanopenNode, BootUpThenHeartbeatWithItsState)
{
    Fixture f;
    ASSERT_EQ(f.tool.frames.size(), 1u);
    EXPECT_EQ(f.tool.frames[0], makeMessage(0x705, {0x00}));  // boot-up
    EXPECT_EQ(f.node.state(), NmtState::PreOperational);
    EXPECT_EQ(f.bus.nextDeadline(), 1000ms);
    f.advance(2000ms);
    ASSERT_EQ(f.tool.frames.size(), 3u);
    EXPECT_EQ(f.tool.frames[1], makeMessage(0x705, {0x7F}));
    EXPECT_EQ(f.tool.frames[2], makeMessage(0x705, {0x7F}));

    f.send(makeMessage(0x000, {0x02, 0x05}), 2100ms);  // stop, addressed to this node
    EXPECT_EQ(f.node.state(), NmtState::Stopped);
    f.advance(3000ms);
    EXPECT_EQ(f.tool.frames.back(), makeMessage(0x705, {0x04}));
    // Stopped: no SDO.
    EXPECT_TRUE(f.exchange(sdo("40 00 10 00 00 00 00 00"), 3100ms).empty());
}

TEST(CanopenNode, NmtByAddress)
{
    Fixture f;
    f.send(makeMessage(0x000, {0x01, 0x06}));  // another node
    EXPECT_EQ(f.node.state(), NmtState::PreOperational);
    const auto out = f.exchange(makeMessage(0x000, {0x01, 0x00}));  // start all
    EXPECT_EQ(f.node.state(), NmtState::Operational);
    ASSERT_EQ(out.size(), 1u);  // TPDO1 on entering operational
    EXPECT_EQ(out[0], makeMessage(0x185, {0, 0, 0, 0, 0, 0, 0, 0}));
    f.send(makeMessage(0x000, {0x80, 0x00}));
    EXPECT_EQ(f.node.state(), NmtState::PreOperational);
    f.send(makeMessage(0x000, {0x01}));  // too short to be an NMT command
    EXPECT_EQ(f.node.state(), NmtState::PreOperational);
}

TEST(CanopenNode, SdoAnswers)
{
    struct Case {
        const char* what;
        const char* request;   // on 0x605
        const char* response;  // on 0x585
    };
    const Case cases[] = {
        {"device type", "40 00 10 00 00 00 DF 16",
         "43 00 10 00 "        // upload, expedited, 4 bytes, index 1000:00
         "91 01 00 00"},       // 0x00000191
        {"identity highest sub", "40 18 10 00 00 00 DF 16", "4F 18 10 00 04 00 00 00"},
        {"vendor-ID", "40 18 10 01 00 00 DF 16", "43 18 10 01 BB 00 00 00"},
        {"serial depends on the node", "40 18 10 04 00 00 DF 16", "43 18 10 04 05 FE C0 00"},
        {"heartbeat time, 2 bytes", "40 17 10 00 00 00 DF 16", "4B 17 10 00 E8 03 00 00"},
        {"device name: segmented, 20 bytes", "40 08 10 00 00 00 DF 16",
         "41 08 10 00 "        // upload, segmented, size indicated
         "14 00 00 00"},       // 20 (LE)
        {"error register, 1 byte", "40 01 10 00 00 00 DF 16", "4F 01 10 00 00 00 00 00"},
        {"no such object", "40 00 30 00 00 00 DF 16",
         "80 00 30 00 "        // abort, same object
         "00 00 02 06"},       // 0602 0000
        {"no such sub-index", "40 18 10 05 00 00 DF 16", "80 18 10 05 11 00 09 06"},
        {"write a read-only object", "23 00 10 00 01 00 00 00", "80 00 10 00 02 00 01 06"},
        {"1 byte into a 2-byte object", "2F 01 20 00 01 00 00 00", "80 01 20 00 13 00 07 06"},
        {"2 bytes into a 1-byte object", "2B 00 20 00 01 02 00 00", "80 00 20 00 12 00 07 06"},
        {"fault object", "40 00 21 00 00 00 00 00", "80 00 21 00 00 00 00 08"},
        {"segmented download of 4 bytes into a 1-byte object", "21 00 20 00 04 00 00 00", "80 00 20 00 12 00 07 06"},
        {"segmented download into a read-only object", "21 08 10 00 14 00 00 00", "80 08 10 00 02 00 01 06"},
        {"upload segment with no transfer open", "60 00 20 00 00 00 00 00", "80 00 20 00 01 00 04 05"},
        {"unknown command specifier", "E0 00 20 00 00 00 00 00", "80 00 20 00 01 00 04 05"},
        {"write 4 bytes", "23 02 20 00 78 56 34 12", "60 02 20 00 00 00 00 00"},
        {"write without stated size", "22 01 20 00 CD AB FF FF", "60 01 20 00 00 00 00 00"},
    };
    Fixture f;
    for (const Case& c : cases) {
        const auto out = f.exchange(sdo(c.request));
        ASSERT_EQ(out.size(), 1u) << c.what;
        EXPECT_EQ(out[0].ID, 0x585) << c.what;
        EXPECT_EQ(Vec(out[0].bytes()), Hex(c.response)) << c.what;
    }
    EXPECT_EQ(f.node.value(0x2002, 0), 0x12345678u);
    EXPECT_EQ(f.node.value(0x2001, 0), 0xABCDu);
    // A client's abort and a short frame get no answer.
    EXPECT_TRUE(f.exchange(sdo("80 00 20 00 00 00 00 00")).empty());
    EXPECT_TRUE(f.exchange(makeMessage(0x605, {0x40, 0x00, 0x10})).empty());
}

TEST(CanopenNode, HeartbeatTimeWrittenBySdo)
{
    Fixture f;
    f.exchange(sdo("2B 17 10 00 64 00 00 00"), 10ms);  // 100 ms
    f.tool.frames.clear();
    f.advance(410ms);
    EXPECT_EQ(f.tool.frames.size(), 4u);  // 110, 210, 310, 410
    f.exchange(sdo("2B 17 10 00 00 00 00 00"), 420ms);  // 0: off
    EXPECT_FALSE(f.bus.nextDeadline());
}

TEST(CanopenNode, RpdoLoopsBackAsTpdoOnChangeWhileOperational)
{
    Fixture f;
    EXPECT_TRUE(f.exchange(makeMessage(0x205, {1, 2})).empty());  // pre-operational: no PDO
    EXPECT_EQ(f.node.value(0x6200, 1), 0u);
    f.send(makeMessage(0x000, {0x01, 0x00}));
    auto out = f.exchange(makeMessage(0x205, {0x11, 0x22, 0x33}));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], makeMessage(0x185, {0x11, 0x22, 0x33, 0, 0, 0, 0, 0}));
    EXPECT_EQ(f.node.value(0x6200, 3), 0x33u);
    EXPECT_TRUE(f.exchange(makeMessage(0x205, {0x11, 0x22, 0x33})).empty());  // no change, no TPDO
    // An SDO write of an output is a change too.
    out = f.exchange(sdo("2F 00 62 08 99 00 00 00"));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].ID, 0x585);
    EXPECT_EQ(out[1], makeMessage(0x185, {0x11, 0x22, 0x33, 0, 0, 0, 0, 0x99}));
    // And an input set from the gateway's other side.
    out = f.exchange(makeMessage(0x7FF, {}));
    f.tool.frames.clear();
    f.node.setInput(f.bus, 1, 0x42, 5ms);
    ASSERT_EQ(f.tool.frames.size(), 1u);
    EXPECT_EQ(f.tool.frames[0].Data[0], 0x42);
}

TEST(CanopenNode, TpdoEventTimerOnlyWhileOperational)
{
    Fixture f({5, 0, 50});
    f.advance(500ms);
    EXPECT_EQ(f.tool.frames.size(), 1u);  // just the boot-up
    f.send(makeMessage(0x000, {0x01, 0x00}), 500ms);
    f.advance(700ms);
    EXPECT_EQ(f.tool.frames.size(), 1u + 5u);  // on entering, then 550, 600, 650, 700
    f.send(makeMessage(0x000, {0x80, 0x00}), 700ms);
    f.advance(1000ms);
    EXPECT_EQ(f.tool.frames.size(), 6u);
}

TEST(CanopenNode, ResetNodeAndResetCommunication)
{
    Fixture f;
    f.exchange(sdo("2F 00 20 00 07 00 00 00"));
    f.exchange(sdo("2B 17 10 00 F4 01 00 00"));
    auto out = f.exchange(makeMessage(0x000, {0x82, 0x05}));  // reset communication
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], makeMessage(0x705, {0x00}));
    EXPECT_EQ(f.node.value(0x1017, 0), 1000u);
    EXPECT_EQ(f.node.value(0x2000, 0), 7u);  // application values survive
    f.exchange(makeMessage(0x000, {0x81, 0x00}));  // reset node
    EXPECT_EQ(f.node.value(0x2000, 0), 0u);
    EXPECT_EQ(f.node.state(), NmtState::PreOperational);
}

TEST(CanopenNode, SeveralNodesShareTheBus)
{
    CanBus bus;
    test::Recorder tool;
    CanopenNode a({5, 0, 0});
    CanopenNode b({6, 0, 0});
    bus.attach(tool);
    bus.attach(a);
    bus.attach(b);
    bus.powerOn(0ms);
    EXPECT_EQ(tool.frames.size(), 2u);
    tool.frames.clear();
    bus.send(makeMessage(0x000, {0x01, 0x00}), &tool, 0ms);
    ASSERT_EQ(tool.frames.size(), 2u);
    EXPECT_EQ(tool.frames[0].ID, 0x185);
    EXPECT_EQ(tool.frames[1].ID, 0x186);
    tool.frames.clear();
    bus.send(makeMessage(0x606, {0x40, 0x18, 0x10, 0x04, 0, 0, 0, 0}), &tool, 0ms);
    ASSERT_EQ(tool.frames.size(), 1u);
    EXPECT_EQ(tool.frames[0].ID, 0x586);
    // Node 5 sees node 6's TPDO but does not take it as its RPDO.
    EXPECT_EQ(a.value(0x6200, 1), 0u);
}

// Segmented transfers: the node's half of CiA 301, driven frame by frame.
TEST(CanopenNode, SegmentedUploadAndDownloadWithTheToggleChecked)
{
    Fixture f;
    ASSERT_EQ(Vec(f.exchange(sdo("40 08 10 00 00 00 00 00"))[0].bytes()), Hex("41 08 10 00 14 00 00 00"));
    EXPECT_EQ(Vec(f.exchange(sdo("60 00 00 00 00 00 00 00"))[0].bytes()),
              Hex("00 "                      // toggle 0, 7 bytes, more follow
                  "42 75 73 62 65 6E 63"));  // "Busbenc"
    EXPECT_EQ(Vec(f.exchange(sdo("70 00 00 00 00 00 00 00"))[0].bytes()), Hex("10 68 20 43 41 4E 6F 70"));
    EXPECT_EQ(Vec(f.exchange(sdo("60 00 00 00 00 00 00 00"))[0].bytes()),
              Hex("03 "                         // toggle 0, 1 byte unused, last
                  "65 6E 20 73 69 6D 00"));     // "en sim"
    // The transfer is over: another segment request is an unknown command.
    EXPECT_EQ(Vec(f.exchange(sdo("70 00 00 00 00 00 00 00"))[0].bytes()), Hex("80 00 00 00 01 00 04 05"));

    // A request with the toggle not alternated is aborted with 0503 0000.
    f.exchange(sdo("40 08 10 00 00 00 00 00"));
    f.exchange(sdo("60 00 00 00 00 00 00 00"));
    EXPECT_EQ(Vec(f.exchange(sdo("60 00 00 00 00 00 00 00"))[0].bytes()), Hex("80 08 10 00 00 00 03 05"));

    // A 10-byte DOMAIN written in two segments, then read back in two.
    EXPECT_EQ(Vec(f.exchange(sdo("21 00 22 00 0A 00 00 00"))[0].bytes()), Hex("60 00 22 00 00 00 00 00"));
    EXPECT_EQ(Vec(f.exchange(sdo("00 01 02 03 04 05 06 07"))[0].bytes()), Hex("20 00 00 00 00 00 00 00"));
    EXPECT_EQ(Vec(f.exchange(sdo("19 08 09 0A 00 00 00 00"))[0].bytes()),  // toggle 1, 4 unused, last
              Hex("30 00 00 00 00 00 00 00"));
    EXPECT_EQ(f.node.bytes(0x2200, 0), Hex("01 02 03 04 05 06 07 08 09 0A"));
    EXPECT_EQ(Vec(f.exchange(sdo("40 00 22 00 00 00 00 00"))[0].bytes()), Hex("41 00 22 00 0A 00 00 00"));

    // A download whose segments bring more than the size indicated is aborted.
    f.exchange(sdo("21 00 22 00 05 00 00 00"));
    EXPECT_EQ(Vec(f.exchange(sdo("00 01 02 03 04 05 06 07"))[0].bytes()), Hex("80 00 22 00 12 00 07 06"));
}

TEST(CanopenNode, AFaultyServerSendsTheWrongToggle)
{
    Fixture f({5, 1000, 0, /*sdoToggleFault=*/true});
    f.exchange(sdo("40 08 10 00 00 00 00 00"));
    EXPECT_EQ(Vec(f.exchange(sdo("60 00 00 00 00 00 00 00"))[0].bytes()), Hex("10 42 75 73 62 65 6E 63"));
}
