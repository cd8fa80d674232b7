// The controller engine alone, time and frames by hand: the cycle counter and the
// watchdog, input data, Send, the scan's table and its bounds.
#include <gtest/gtest.h>

#include "common/testing/test_bytes.h"
#include "profinet/core/controller_engine.h"

using namespace holvast;
using namespace std::chrono_literals;
using bb::test::Hex;

namespace {

const Mac kOwn{0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
const Mac kDevice{0x02, 0x00, 0x00, 0x0A, 0x0B, 0x0C};

class FakePort : public ControllerPort {
public:
    bool sendFrame(bb::ByteSpan f) override
    {
        frames.emplace_back(f.begin(), f.end());
        return true;
    }
    std::optional<std::string> openRpcSockets() override { return std::nullopt; }
    bool bindClientSocket() override { return true; }
    bool sendDatagram(RpcSocket, bb::ByteSpan, std::uint32_t, std::uint16_t) override { return true; }
    void closeRpcSockets() override {}
    std::vector<bb::Bytes> frames;
};

bb::Bytes Frame(const Mac& src, std::uint16_t frameId, const bb::Bytes& payload)
{
    bb::Bytes f(kOwn.begin(), kOwn.end());
    f.insert(f.end(), src.begin(), src.end());
    f.insert(f.end(), {0x88, 0x92, std::uint8_t(frameId >> 8), std::uint8_t(frameId)});
    f.insert(f.end(), payload.begin(), payload.end());
    return f;
}

std::vector<std::string> Drain(ControllerEngine& e)
{
    std::vector<std::string> out;
    while (auto ev = e.takeEvent())
        out.push_back(Describe(*ev));
    return out;
}

// An engine whose Connect was accepted: the cyclic exchange runs towards kDevice.
struct Running {
    FakePort port;
    ControllerEngine engine{port};
    Running()
    {
        engine.setOwnMac(kOwn);
        engine.selectDevice(kDevice);
        engine.startConnection(0ms);  // FirstInputState 1
        // The first input frame sets ConnectionState 3, as the exchange after Connect does.
        engine.onFrame(Frame(kDevice, kFrameIdInput, bb::Bytes(40, 0x80)), 0ms);
        engine.stopConnection(0ms);
        engine.startConnection(0ms);
        engine.onFrame(Frame(kDevice, kFrameIdInput, bb::Bytes(40, 0)), 0ms);
        port.frames.clear();
        Drain(engine);
    }
};

}  // namespace

TEST(ControllerEngine, CycleCounterAndWatchdog)
{
    Running r;
    ASSERT_EQ(r.engine.connectionState(), 3);
    std::vector<std::uint16_t> counters;
    for (int pass = 0; pass < 40; ++pass)
        r.engine.networkPass(Millis(pass * 60));
    ASSERT_EQ(r.port.frames.size(), 20u) << "one output frame every second pass";
    for (const auto& f : r.port.frames)
        counters.push_back(std::uint16_t(f[56] << 8 | f[57]));
    EXPECT_EQ(counters[0], 4096);
    EXPECT_EQ(counters[14], 61440);
    EXPECT_EQ(counters[15], 0);
    EXPECT_EQ(counters[16], 4096);
    EXPECT_EQ(r.engine.connectionState(), 3) << "20 cycles without input are allowed";
    r.engine.networkPass(2400ms);
    r.engine.networkPass(2460ms);
    EXPECT_EQ(r.port.frames.size(), 21u) << "the frame of the expiring pass still goes out";
    EXPECT_EQ(r.engine.connectionState(), 0);
    const auto ev = Drain(r.engine);
    EXPECT_EQ(ev, (std::vector<std::string>{"state;Device timed out", "panel;Device timed out", "timed-out"}));
    r.engine.networkPass(2520ms);
    r.engine.networkPass(2580ms);
    EXPECT_EQ(r.port.frames.size(), 21u);
}

TEST(ControllerEngine, InputFramesResetTheWatchdogAndShowChangesOnly)
{
    Running r;
    for (int pass = 0; pass < 10; ++pass)
        r.engine.networkPass(Millis(pass * 60));
    EXPECT_EQ(r.engine.watchdogCount(), 5);
    const bb::Bytes data = Hex("80 01 02 03 04 05 06 07 08 80 80");
    r.engine.onFrame(Frame(kDevice, kFrameIdInput, data), 1s);
    r.engine.onFrame(Frame(kDevice, kFrameIdInput, data), 1s);
    EXPECT_EQ(r.engine.watchdogCount(), 0);
    EXPECT_EQ(Drain(r.engine), (std::vector<std::string>{"input;01 02 03 04 05 06 07 08"}));
    // Another station's frame resets the watchdog and fills the image, unshown.
    r.engine.onFrame(Frame(Mac{2, 9, 9, 9, 9, 9}, kFrameIdInput, Hex("80 09 09 09 09 09 09 09 09")), 1s);
    EXPECT_TRUE(Drain(r.engine).empty());
    EXPECT_EQ(r.engine.inputImage()[0], 9);
    // Too short for eight data bytes: alive, but no data.
    r.engine.onFrame(Frame(kDevice, kFrameIdInput, Hex("80 05 05")), 1s);
    EXPECT_EQ(r.engine.shortInputFrames(), 1u);
    EXPECT_EQ(r.engine.inputImage()[0], 9);
    // Tagged: the FrameID 4 bytes further on.
    bb::Bytes tagged = Frame(kDevice, kFrameIdInput, Hex("80 11 12 13 14 15 16 17 18"));
    tagged.insert(tagged.begin() + 12, {0x81, 0x00, 0xC0, 0x00});
    r.engine.onFrame(tagged, 1s);
    EXPECT_EQ(Drain(r.engine), (std::vector<std::string>{"input;11 12 13 14 15 16 17 18"}));
}

TEST(ControllerEngine, SendWhileIdleGivesTheHints)
{
    FakePort port;
    ControllerEngine e(port);
    EXPECT_FALSE(e.sendOutput(Hex("01 02")));
    EXPECT_EQ(Drain(e), (std::vector<std::string>{
                            "state;Device not connected!", "state;Please Scan first and start Connection",
                            "state;Menue \"Options -> Scan/Set Device\" and then \"Options -> Start\" ",
                            "send-refused"}));
}

TEST(ControllerEngine, ScanFillsAtMostThirtyThreeRows)
{
    FakePort port;
    ControllerEngine e(port);
    e.setOwnMac(kOwn);
    ASSERT_TRUE(e.scan(0ms));
    ASSERT_EQ(port.frames.size(), 1u);
    EXPECT_EQ(port.frames[0][21], 1) << "the first Identify All carries Xid 1";
    EXPECT_FALSE(e.signal(0ms)) << "one DCP procedure at a time";
    for (int i = 0; i < 40; ++i) {
        const Mac src{0x02, 0, 0, 0, 0, std::uint8_t(i)};
        // Xid 1 for the first, others from an older transaction: still listed.
        e.onFrame(Frame(src, kFrameIdDcpIdentifyRes,
                        Hex(std::string("05 01 00 00 00 ") + (i == 0 ? "01" : "07") + " 00 00 00 0A 02 03 00 06 00 00 00 2A 01 01")),
                  Millis(10 + i));
    }
    EXPECT_EQ(e.deviceCount(), kDeviceTableRows);
    EXPECT_EQ(e.device(32).mac[5], 32);
    EXPECT_EQ(e.target().vendorId, 0x002A);
    ASSERT_TRUE(e.nextDeadline());
    e.onTime(*e.nextDeadline());
    const auto ev = Drain(e);
    EXPECT_EQ(ev.back(), "scan-ended;33");
    EXPECT_EQ(std::count_if(ev.begin(), ev.end(), [](const std::string& s) { return s.rfind("device;", 0) == 0; }), 33);
    EXPECT_FALSE(e.nextDeadline());
}

TEST(ControllerEngine, SetWithoutAnswerReportsNoAnswerNotTheLastResult)
{
    FakePort port;
    ControllerEngine e(port);
    e.selectDevice(kDevice);
    ASSERT_TRUE(e.setName("nexilus-pn", 0ms));
    e.onFrame(Frame(kDevice, kFrameIdDcpGetSet, Hex("04 01 00 00 00 01 00 00 00 08 05 04 00 03 02 02 00 00")), 5ms);
    e.onTime(2500ms);
    ASSERT_TRUE(e.setName("nexilus-pn", 3000ms));
    e.onTime(5500ms);
    // Only Identify answers end a wait: a Set waits its full time, its result tells.
    EXPECT_EQ(Drain(e), (std::vector<std::string>{"dcp-done;1;258;0", "dcp-done;1;258;258"}));
}

// The tool's own waits (the tests elsewhere cut them short): the scan collects for
// 101 x 40 ms after Identify All, a Set waits its 2500 ms, and Start asks for the
// name 1000 ms plus 101 x 30 ms after the command.
TEST(ControllerEngine, DefaultWaitsAreTheTools)
{
    FakePort port;
    ControllerEngine e(port);
    e.setOwnMac(kOwn);
    ASSERT_TRUE(e.scan(0ms));
    EXPECT_EQ(e.nextDeadline(), Millis(5000)) << "Identify All waits up to 5000 ms for an answer";
    e.onFrame(Frame(kDevice, kFrameIdDcpIdentifyRes, Hex("05 01 00 00 00 01 00 00 00 06 02 03 00 04 00 00 00 2A")), 10ms);
    EXPECT_EQ(e.nextDeadline(), Millis(10 + 4040));
    e.onTime(4049ms);
    e.onTime(4050ms);
    EXPECT_EQ(Drain(e).back(), "scan-ended;1");

    e.selectDevice(kDevice);
    ASSERT_TRUE(e.signal(5000ms));
    EXPECT_EQ(e.nextDeadline(), Millis(7500));
    e.onTime(7500ms);

    ASSERT_TRUE(e.startConnection(10000ms));
    port.frames.clear();
    e.onTime(11000ms);
    EXPECT_TRUE(port.frames.empty()) << "after the pause, about 3 s before the first name request";
    EXPECT_EQ(e.nextDeadline(), Millis(11000 + 3030));
    e.onTime(14030ms);
    ASSERT_EQ(port.frames.size(), 1u);
    EXPECT_EQ(port.frames[0][14], 0xFE);
    EXPECT_EQ(port.frames[0][15], 0xFE) << "Identify by name";
    EXPECT_EQ(e.nextDeadline(), Millis(14030 + 8000));
}

// A device found by name that never answers Connect: after the 40 receive
// attempts the state window gets the firewall hint and is shown.
TEST(ControllerEngine, ConnectWithoutAnswerGivesTheFirewallHintAndShowsTheStateWindow)
{
    FakePort port;
    ControllerEngine e(port);
    e.setOwnMac(kOwn);
    ASSERT_TRUE(e.startConnection(0ms));
    e.onTime(1000ms);
    e.onTime(4030ms);  // Identify by name, Xid 1
    // NameOfStation "nexilus-pn": option 2, suboption 2, length 12, BlockInfo 0.
    e.onFrame(Frame(kDevice, kFrameIdDcpIdentifyRes,
                    Hex("05 01 00 00 00 01 00 00 00 10 02 02 00 0C 00 00 6E 65 78 69 6C 75 73 2D 70 6E")),
              4040ms);
    Drain(e);
    ASSERT_TRUE(e.nextDeadline());
    EXPECT_EQ(*e.nextDeadline(), Millis(4040 + 40 * 100)) << "40 receive attempts of 100 ms";
    e.onTime(*e.nextDeadline());
    const auto ev = Drain(e);
    const std::vector<std::string> hint = {"state;No UDP-Respond", "state;(Check Firewall UDP-Port Number:34964  !!!)",
                                           "show-state", "state;Wrong Packet"};
    EXPECT_NE(std::search(ev.begin(), ev.end(), hint.begin(), hint.end()), ev.end()) << ::testing::PrintToString(ev);
}
