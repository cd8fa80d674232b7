// The controller engine alone, time and frames by hand: the cycle counter and the
// watchdog, input data, Send, the scan's table and its bounds.
#include <gtest/gtest.h>

#include <functional>

#include "common/testing/test_bytes.h"
#include "profinet/core/controller_engine.h"
#include "profinet/core/pnio_status.h"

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
    bool sendDatagram(RpcSocket, bb::ByteSpan d, std::uint32_t, std::uint16_t) override
    {
        datagrams.emplace_back(d.begin(), d.end());
        return true;
    }
    void closeRpcSockets() override {}
    std::vector<bb::Bytes> frames;
    std::vector<bb::Bytes> datagrams;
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

// The hand-driven clock: every deadline up to `until`, each at its own time.
void AdvanceTo(ControllerEngine& e, Millis until)
{
    for (int guard = 0; guard < 10000; ++guard) {
        const auto next = e.nextDeadline();
        if (!next || *next > until)
            return;
        e.onTime(*next);
    }
    FAIL() << "the deadlines never pass " << until.count() << " ms";
}

bool Saw(const std::vector<std::string>& events, const std::string& line)
{
    return std::find(events.begin(), events.end(), line) != events.end();
}

const std::uint32_t kDeviceIp = 0xAC1030E9;  // 172.16.48.233

// An RPC datagram answering (or, with type 0, asking from) the device: the header
// of `to` with the packet type changed, an NDR header, the blocks.
bb::Bytes RpcFromDevice(const bb::Bytes& to, std::uint8_t type, const bb::Bytes& blocks)
{
    RpcHeader h = *ReadRpcHeader(to);
    h.packetType = type;
    h.flags1 = type == kRpcResponse ? 0x0A : 0x20;
    h.fragmentLength = std::uint16_t(kNdrHeaderSize + blocks.size());
    bb::Bytes out(kRpcHeaderSize + kNdrHeaderSize + blocks.size());
    bb::ByteWriter w(out);
    WriteRpcHeader(w, h);
    for (const std::uint32_t v : {0u, std::uint32_t(blocks.size()), 4096u, 0u, std::uint32_t(blocks.size())})
        w.u32be(v);
    w.bytes(blocks);
    return out;
}

// ARBlockRes with the responder's MAC, then the input and output IOCRBlockRes.
bb::Bytes ConnectBlocks(std::uint16_t outputFrameId, std::uint16_t inputFrameId = kFrameIdInput)
{
    bb::Bytes b = Hex("81 01 00 1E 01 00 00 01");
    b.resize(b.size() + 16 + 2, 0);  // ARUUID, SessionKey
    b.insert(b.end(), kDevice.begin(), kDevice.end());
    const bb::Bytes input = Hex("88 92  81 02 00 08 01 00 00 01 00 01");
    b.insert(b.end(), input.begin(), input.end());
    b.insert(b.end(), {std::uint8_t(inputFrameId >> 8), std::uint8_t(inputFrameId)});
    const bb::Bytes output = Hex("81 02 00 08 01 00 00 02 00 02");
    b.insert(b.end(), output.begin(), output.end());
    b.insert(b.end(), {std::uint8_t(outputFrameId >> 8), std::uint8_t(outputFrameId)});
    return b;
}

// The Connect answer arrives at kConnected; the output period runs from there.
constexpr Millis kConnected = 4050ms;
constexpr Millis kPeriod = 120ms;

// An engine whose Connect request just went out to the device it found by name at
// 172.16.48.233.
struct Connecting {
    FakePort port;
    ControllerEngine engine{port};
    Connecting()
    {
        engine.setOwnMac(kOwn);
        engine.startConnection(0ms);
        engine.onTime(1000ms);
        engine.onTime(4030ms);  // Identify by name, Xid 1
        // NameOfStation "nexilus-pn", IP parameter 172.16.48.233/24.
        engine.onFrame(Frame(kDevice, kFrameIdDcpIdentifyRes,
                             Hex("05 01 00 00 00 01 00 00 00 22 02 02 00 0C 00 00 6E 65 78 69 6C 75 73 2D 70 6E "
                                 "01 02 00 0E 00 01 AC 10 30 E9 FF FF FF 00 AC 10 30 E9")),
                       4040ms);
    }
    const bb::Bytes& request() const { return port.datagrams.back(); }
    bb::Bytes connectAnswer(std::uint16_t outputFrameId = 0xC001, std::uint16_t inputFrameId = kFrameIdInput) const
    {
        return RpcFromDevice(request(), kRpcResponse, ConnectBlocks(outputFrameId, inputFrameId));
    }
    void answer(const bb::Bytes& d, std::uint32_t ip = kDeviceIp, std::uint16_t from = kRpcDevicePort)
    {
        engine.onDatagram(RpcSocket::Server, d, ip, from, kConnected);
    }
};

// An engine whose relation runs towards kDevice: Connect, PrmEnd and the device's
// ApplicationReady went through, and the first input frame came.
struct Running : Connecting {
    explicit Running(std::uint16_t inputFrameId = kFrameIdInput)
    {
        engine.selectDevice(kDevice);
        answer(connectAnswer(0xC001, inputFrameId));
        answer(RpcFromDevice(request(), kRpcResponse, {}));  // PrmEnd done
        bb::Bytes ready = Hex("01 12 00 1C 01 00 00 00");
        ready.resize(ready.size() + 16 + 2, 0);
        const bb::Bytes rest = Hex("00 00 00 02 00 00");
        ready.insert(ready.end(), rest.begin(), rest.end());
        engine.onDatagram(RpcSocket::Client, RpcFromDevice(request(), kRpcRequest, ready), kDeviceIp, 0xC001, 4060ms);
        engine.onFrame(Frame(kDevice, inputFrameId, bb::Bytes(40, 0)), 4070ms);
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
    AdvanceTo(r.engine, kConnected + 20 * kPeriod);
    ASSERT_EQ(r.port.frames.size(), 20u) << "one output frame every period";
    for (const auto& f : r.port.frames)
        counters.push_back(std::uint16_t(f[56] << 8 | f[57]));
    EXPECT_EQ(counters[0], 4096);
    EXPECT_EQ(counters[14], 61440);
    EXPECT_EQ(counters[15], 0);
    EXPECT_EQ(counters[16], 4096);
    EXPECT_EQ(r.engine.connectionState(), 3) << "20 cycles without input are allowed";
    AdvanceTo(r.engine, kConnected + 21 * kPeriod);
    EXPECT_EQ(r.port.frames.size(), 21u) << "the frame of the expiring period still goes out";
    EXPECT_EQ(r.engine.connectionState(), 0);
    const auto ev = Drain(r.engine);
    EXPECT_EQ(ev, (std::vector<std::string>{"state;Device timed out", "panel;Device timed out", "timed-out"}));
    AdvanceTo(r.engine, kConnected + 23 * kPeriod);
    EXPECT_EQ(r.port.frames.size(), 21u);
}

// The output frame has a deadline of its own: due one period after the Connect
// answer, nothing before it, each next one on the same grid however late the
// call came, no burst after a long stall, and none once the relation stopped.
TEST(ControllerEngine, OutputPeriodIsADeadlineOnAGrid)
{
    Running r;
    ASSERT_EQ(r.engine.nextDeadline(), kConnected + kPeriod);
    r.engine.onTime(kConnected + kPeriod - 1ms);
    EXPECT_TRUE(r.port.frames.empty()) << "sent before its time";
    r.engine.onTime(kConnected + kPeriod);
    EXPECT_EQ(r.port.frames.size(), 1u);
    EXPECT_EQ(r.engine.nextDeadline(), kConnected + 2 * kPeriod);

    r.engine.onTime(kConnected + 2 * kPeriod + 30ms);  // woken 30 ms late
    EXPECT_EQ(r.port.frames.size(), 2u);
    EXPECT_EQ(r.engine.nextDeadline(), kConnected + 3 * kPeriod) << "the lateness carried over";

    r.engine.onTime(kConnected + 5 * kPeriod + 10ms);  // two periods missed
    EXPECT_EQ(r.port.frames.size(), 3u) << "missed frames are not sent in a burst";
    EXPECT_EQ(r.engine.nextDeadline(), kConnected + 6 * kPeriod + 10ms);

    r.engine.stopConnection(kConnected + 6 * kPeriod);
    EXPECT_EQ(r.engine.nextDeadline(), std::nullopt) << "a stopped relation still wants time";
}

TEST(ControllerEngine, InputFramesResetTheWatchdogAndShowChangesOnly)
{
    Running r;
    ASSERT_EQ(r.engine.connectionState(), 3);
    AdvanceTo(r.engine, kConnected + 5 * kPeriod);
    EXPECT_EQ(r.engine.watchdogCount(), 5);
    const bb::Bytes data = Hex("80 01 02 03 04 05 06 07 08 80 80");
    const Millis t = kConnected + 5 * kPeriod + 10ms;
    r.engine.onFrame(Frame(kDevice, kFrameIdInput, data), t);
    r.engine.onFrame(Frame(kDevice, kFrameIdInput, data), t);
    EXPECT_EQ(r.engine.watchdogCount(), 0);
    EXPECT_EQ(Drain(r.engine), (std::vector<std::string>{"input;01 02 03 04 05 06 07 08"}));
    // Too short for eight data bytes: alive, but no data.
    AdvanceTo(r.engine, kConnected + 6 * kPeriod);
    r.engine.onFrame(Frame(kDevice, kFrameIdInput, Hex("80 05 05")), t + kPeriod);
    EXPECT_EQ(r.engine.shortInputFrames(), 1u);
    EXPECT_EQ(r.engine.watchdogCount(), 0);
    EXPECT_EQ(r.engine.inputImage()[0], 1);
    // Tagged: the FrameID 4 bytes further on.
    bb::Bytes tagged = Frame(kDevice, kFrameIdInput, Hex("80 11 12 13 14 15 16 17 18"));
    tagged.insert(tagged.begin() + 12, {0x81, 0x00, 0xC0, 0x00});
    r.engine.onFrame(tagged, t + kPeriod);
    EXPECT_EQ(Drain(r.engine), (std::vector<std::string>{"input;11 12 13 14 15 16 17 18"}));
}

// Only the AR's device, on the input CR's FrameID, keeps the relation alive and
// fills the input image: another station's frame on our FrameID, or the device's
// frame of another relation, is not an input of ours.
TEST(ControllerEngine, InputFramesOfOtherStationsOrRelationsAreNotOurs)
{
    struct Case {
        const char* what;
        Mac source;
        std::uint16_t frameId;
    };
    for (const Case& c : {Case{"another station, our FrameID", Mac{2, 9, 9, 9, 9, 9}, kFrameIdInput},
                          Case{"the device, another relation's FrameID", kDevice, 0xC081}}) {
        SCOPED_TRACE(c.what);
        Running r;
        for (int cycle = 1; cycle <= 20; ++cycle) {
            AdvanceTo(r.engine, kConnected + cycle * kPeriod);
            r.engine.onFrame(Frame(c.source, c.frameId, Hex("80 09 09 09 09 09 09 09 09 80 80")),
                             kConnected + cycle * kPeriod + 1ms);
        }
        AdvanceTo(r.engine, kConnected + 21 * kPeriod);
        EXPECT_EQ(r.engine.connectionState(), 0) << "the watchdog ran out";
        EXPECT_TRUE(Saw(Drain(r.engine), "timed-out"));
        EXPECT_EQ(r.engine.inputImage()[0], 0) << "the image kept the device's data";
    }
    // A device that gave its input CR another FrameID than the one proposed sends
    // on that one; 0xC080 is then another relation's.
    Running other(0xC0F0);
    EXPECT_EQ(other.engine.inputFrameId(), 0xC0F0);
    other.engine.onFrame(Frame(kDevice, 0xC0F0, Hex("80 01 02 03 04 05 06 07 08")), 5s);
    other.engine.onFrame(Frame(kDevice, kFrameIdInput, Hex("80 09 09 09 09 09 09 09 09")), 5s);
    EXPECT_EQ(Drain(other.engine), (std::vector<std::string>{"input;01 02 03 04 05 06 07 08"}));

    // Before a Connect was accepted no input frame counts, not even the device's.
    Connecting c;
    c.engine.onFrame(Frame(kDevice, kFrameIdInput, Hex("80 09 09 09 09 09 09 09 09")), 4045ms);
    EXPECT_EQ(c.engine.connectionState(), 0);
    EXPECT_EQ(c.engine.inputImage()[0], 0);
}

// The Connect answer is the datagram of our call from the device's PNIO-CM port:
// another activity, another sequence number or another sender is dropped and the
// wait goes on; a fragment of a longer answer or a cut one fails the attempt in words.
TEST(ControllerEngine, ConnectAnswerMustBeOursWholeAndFromTheDevice)
{
    struct Stray {
        const char* what;
        std::size_t offset;  // a byte of the answer changed, or none (SIZE_MAX)
        std::uint32_t ip;
        std::uint16_t port;
        const char* why;
    };
    const std::size_t none = SIZE_MAX;
    for (const Stray& c : {Stray{"activity UUID", 40 + 15, kDeviceIp, kRpcDevicePort, "another activity UUID"},
                           Stray{"sequence number", 64 + 3, kDeviceIp, kRpcDevicePort, "sequence number 1, not 0"},
                           Stray{"port", none, kDeviceIp, 34965,
                                 "from 172.16.48.233:34965, not from the device's 172.16.48.233:34964"},
                           Stray{"address", none, 0xAC103063, kRpcDevicePort,
                                 "from 172.16.48.99:34964, not from the device's 172.16.48.233:34964"}}) {
        SCOPED_TRACE(c.what);
        Connecting t;
        bb::Bytes stray = t.connectAnswer(0xC0AA);
        if (c.offset != none)
            stray[c.offset] ^= 0x01;
        t.answer(stray, c.ip, c.port);
        t.answer(stray, c.ip, c.port);
        EXPECT_EQ(t.engine.connectionState(), 0);
        t.answer(t.connectAnswer());
        EXPECT_EQ(t.engine.connectionState(), 3);
        EXPECT_EQ(t.engine.outputFrameId(), 0xC001) << "the genuine answer's FrameID";
        const auto ev = Drain(t.engine);
        EXPECT_EQ(std::count(ev.begin(), ev.end(),
                             std::string("state;Connect: a datagram that is not the answer was dropped (") + c.why + ")"),
                  1)
            << ::testing::PrintToString(ev);
    }

    struct Unusable {
        const char* what;
        std::function<void(bb::Bytes&)> change;
        const char* line;
    };
    for (const Unusable& c : {
             Unusable{"fragment 5 of more",
                      [](bb::Bytes& d) {
                          d[2] = 0x04;  // fragment, not the last
                          d[77] = 5;
                      },
                      "state;Connect failed: the answer is fragment 5, more follow; fragmented answers are not reassembled"},
             Unusable{"short", [](bb::Bytes& d) { d.resize(60); },
                      "state;Connect failed: malformed answer (60 bytes, shorter than the RPC and NDR headers)"},
             Unusable{"blocks cut", [](bb::Bytes& d) { d.resize(d.size() - 10); },
                      "state;Connect failed: malformed answer (its NDR header announces 58 bytes of blocks, fewer "
                      "arrived)"},
         }) {
        SCOPED_TRACE(c.what);
        Connecting t;
        bb::Bytes d = t.connectAnswer();
        c.change(d);
        t.answer(d);
        EXPECT_EQ(t.engine.connectionState(), 0);
        const auto ev = Drain(t.engine);
        EXPECT_TRUE(Saw(ev, "state;Wrong Packet"));
        EXPECT_TRUE(Saw(ev, c.line)) << ::testing::PrintToString(ev);
    }
}

// PrmEnd's answer is judged as Connect's, in its own words: a negative one or one
// that is no response fails the attempt, stops the exchange the Connect began, and
// the next attempt's Connect follows the retry pause.
TEST(ControllerEngine, PrmEndAnswerRefused)
{
    struct Refusal {
        const char* what;
        std::uint8_t type;
        std::uint32_t status;
        std::vector<std::string> lines;
    };
    const std::uint32_t negative = 0xDE810340;
    for (const Refusal& c : {Refusal{"negative", kRpcResponse, negative,
                                     {"state;Response negative", "state;PrmEnd failed: " + DescribePnioStatus(negative)}},
                             Refusal{"no response", kRpcRequest, 0,
                                     {"diag;Typ:0", "state;Wrong Packet2", "state;PrmEnd failed: the answer is no response"}}}) {
        SCOPED_TRACE(c.what);
        Connecting t;
        t.engine.setDiagnosticMode(true);
        t.answer(t.connectAnswer());
        ASSERT_EQ(t.engine.connectionState(), 3);
        const std::size_t sent = t.port.datagrams.size();
        bb::Bytes answer = RpcFromDevice(t.request(), c.type, {});
        for (int i = 0; i < 4; ++i)
            answer[kRpcHeaderSize + std::size_t(i)] = std::uint8_t(c.status >> (24 - 8 * i));
        t.answer(answer);
        EXPECT_EQ(t.engine.connectionState(), 0);
        const auto ev = Drain(t.engine);
        for (const std::string& l : c.lines)
            EXPECT_TRUE(Saw(ev, l)) << l << "\n" << ::testing::PrintToString(ev);
        t.engine.onTime(kConnected + 50ms);
        ASSERT_EQ(t.port.datagrams.size(), sent + 1);
        EXPECT_EQ(ReadRpcHeader(t.port.datagrams.back())->opnum, kOpConnect) << "the next attempt";
    }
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
    EXPECT_TRUE(Saw(ev, "state;7 more answers came; the device list keeps the first 33")) << "40 answered";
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
