// The converter's serial side: frames both ways, the line faults it can simulate,
// and the pacing of a 38400 bit/s line, with time driven by hand.
#include <gtest/gtest.h>

#include <array>

#include "canopen/core/received_frames.h"
#include "canopen/core/sdo_requests.h"
#include "canlink/core/converter_frame.h"
#include "canlink/core/converter_parser.h"
#include "common/testing/test_bytes.h"
#include "sim/can/core/canopen_node.h"
#include "sim/can/core/converter_station.h"
#include "sim/can/tests/sim_fixture.h"

using namespace cansim;
using namespace std::chrono_literals;
using canlink::makeMessage;
using bb::test::Hex;

namespace {

struct Fixture {
    CanBus bus;
    test::Recorder other;  // another station on the bus
    std::vector<std::string> narrated;
    ConverterStation conv;
    explicit Fixture(ConverterOptions o = {})
        : conv(bus, o, [this](const std::string& s) { narrated.push_back(s); })
    {
        bus.attach(conv);
        bus.attach(other);
    }
    std::vector<std::uint8_t> take(Millis now)
    {
        std::array<std::uint8_t, 4096> buf{};
        const std::size_t n = conv.takeOutput(now, buf);
        return {buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n)};
    }
    void fromNode(const TCANMessage& m, Millis now = 0ms) { bus.send(m, &other, now); }
};

}  // namespace

TEST(ConverterStation, ToolFramesGoOnTheBusAcrossReads)
{
    Fixture f;
    const auto a = Hex("04 00 00 01");
    const auto b = Hex("00  03 06 05");
    f.conv.onHostBytes(a, 0ms);
    EXPECT_TRUE(f.other.frames.empty());
    f.conv.onHostBytes(b, 0ms);
    // Nothing sent by the tool comes back to the tool: the converter does not echo.
    EXPECT_TRUE(f.take(0ms).empty());
    ASSERT_EQ(f.other.frames.size(), 1u);
    EXPECT_EQ(f.other.frames[0], makeMessage(0x000, {0x01, 0x00}));
    EXPECT_EQ(f.conv.stats().fromHost, 1u);
    f.conv.onHostBytes(Hex("05"), 0ms);
    EXPECT_EQ(f.other.frames.size(), 2u);
}

TEST(ConverterStation, BadInputFromTheTool)
{
    Fixture f;
    f.conv.onHostBytes(Hex("0B 02 01 85  02 01 85"), 0ms);  // the whole read is lost
    EXPECT_TRUE(f.other.frames.empty());
    EXPECT_EQ(f.conv.stats().corruptFromHost, 1u);
    ASSERT_EQ(f.narrated.size(), 1u);
    EXPECT_EQ(f.narrated[0], "corrupted converter frame from the tool (length byte 0B), 6 bytes dropped");
    f.conv.onHostBytes(Hex("02 F1 85"), 0ms);  // identifier above 11 bits
    EXPECT_TRUE(f.other.frames.empty());
    EXPECT_EQ(f.conv.stats().badIdFromHost, 1u);
    f.conv.onHostBytes(Hex("02 01 85"), 0ms);
    EXPECT_EQ(f.other.frames.size(), 1u);
}

TEST(ConverterStation, NodeFramesReachTheToolInOrder)
{
    Fixture f;
    f.fromNode(makeMessage(0x705, {0x00}));
    f.fromNode(makeMessage(0x185, {1, 2}));
    EXPECT_EQ(f.conv.nextDeadline(), 0ms);
    EXPECT_EQ(f.take(0ms), Hex("03 07 05 00  04 01 85 01 02"));
    EXPECT_FALSE(f.conv.nextDeadline());
}

TEST(ConverterStation, DropsAnEvenShare)
{
    Fixture f({false, 50, 0});
    for (std::uint8_t i = 0; i < 10; ++i)
        f.fromNode(makeMessage(0x180 + i, {}));
    EXPECT_EQ(f.conv.stats().dropped, 5u);
    // Every second frame is lost: 0x180, 0x182, ... survive.
    EXPECT_EQ(f.take(0ms), Hex("02 01 80  02 01 82  02 01 84  02 01 86  02 01 88"));
}

TEST(ConverterStation, CorruptByteStandsAloneThenTheToolResynchronises)
{
    Fixture f({false, 0, 2});
    f.fromNode(makeMessage(0x181, {0x11}), 100ms);
    f.fromNode(makeMessage(0x182, {0x22}), 100ms);  // the second frame gets the bad byte first
    EXPECT_EQ(f.take(100ms), Hex("03 01 81 11  EE"));
    EXPECT_EQ(f.conv.nextDeadline(), 120ms);
    EXPECT_TRUE(f.take(119ms).empty());
    const auto rest = f.take(120ms);
    EXPECT_EQ(rest, Hex("03 01 82 22"));

    // The tool's parser: the bad byte raises in its own read, the next frame parses.
    std::vector<TCANMessage> got;
    canlink::ConverterParser parser([&](const TCANMessage& m) { got.push_back(m); });
    EXPECT_TRUE(parser.onRead(Hex("EE")).corrupted);
    EXPECT_FALSE(parser.onRead(rest).corrupted);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].ID, 0x182);
}

TEST(ConverterStation, SlowLinePacesBytesAt38400Baud)
{
    Fixture f({true, 0, 0});
    f.fromNode(makeMessage(0x185, {1, 2, 3, 4, 5, 6, 7, 8}), 0ms);  // 11 bytes = 110 bit times
    EXPECT_EQ(f.conv.nextDeadline(), 1ms);  // the first byte is done after 10/38400 s
    EXPECT_EQ(f.take(1ms).size(), 3u);      // 38 bit times: three whole bytes
    EXPECT_EQ(f.take(2ms).size(), 4u);      // 76 bit times: seven in all
    EXPECT_EQ(f.conv.nextDeadline(), 3ms);
    EXPECT_EQ(f.take(3ms).size(), 4u);      // 110 bit times: the whole frame at 2.86 ms
    // A flood: over one second the line carries 3840 bytes, no more.
    for (int i = 0; i < 1000; ++i)
        f.fromNode(makeMessage(0x185, {1, 2, 3, 4, 5, 6, 7, 8}), 1000ms);
    std::size_t sent = 0;
    for (int ms = 1001; ms <= 2000; ++ms)
        sent += f.take(Millis(ms)).size();
    EXPECT_EQ(sent, 3840u);
    EXPECT_EQ(f.conv.queuedBytes(), 11000u - 3840u);
}

TEST(ConverterStation, QueueForAToolThatDoesNotReadIsBounded)
{
    Fixture f;
    const std::size_t fit = ConverterStation::kMaxQueuedBytes / 11;
    for (std::size_t i = 0; i < fit + 100; ++i)
        f.fromNode(makeMessage(0x185, {1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_LE(f.conv.queuedBytes(), ConverterStation::kMaxQueuedBytes);
    EXPECT_EQ(f.conv.stats().toHost + f.conv.stats().overflow, fit + 100);
    EXPECT_GE(f.conv.stats().overflow, 100u);
    // Whole frames only: what is queued still parses without a corrupted length byte.
    std::vector<std::uint8_t> all;
    std::array<std::uint8_t, 4096> buf{};
    while (const std::size_t n = f.conv.takeOutput(0ms, buf))
        all.insert(all.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n));
    std::size_t frames = 0;
    canlink::ConverterParser parser([&](const TCANMessage&) { ++frames; });
    for (std::size_t at = 0; at < all.size();) {
        const auto r = parser.onRead(std::span(all).subspan(at));
        ASSERT_FALSE(r.corrupted);
        at += r.consumed;
    }
    EXPECT_EQ(frames, f.conv.stats().toHost);
}

TEST(ConverterStation, ToolSideSdoReadThroughTheConverter)
{
    // The tool's request builder and response reader against the simulated node.
    CanBus bus;
    ConverterStation conv(bus, {});
    CanopenNode node({0x05, 0, 0});
    bus.attach(conv);
    bus.attach(node);
    bus.powerOn(0ms);
    const auto request = canlink::encodeConverterFrame(brisel::SdoRead(0x05, 0x1018, 0x01));
    conv.onHostBytes(request.span(), 1ms);
    std::array<std::uint8_t, 64> out{};
    const std::size_t n = conv.takeOutput(1ms, out);
    std::vector<TCANMessage> got;
    canlink::ConverterParser parser([&](const TCANMessage& m) { got.push_back(m); });
    parser.onRead(std::span(out.data(), n));
    ASSERT_EQ(got.size(), 2u);  // boot-up, then the answer
    EXPECT_EQ(got[0].ID, 0x705);
    EXPECT_EQ(brisel::routeFrame(got[1]), brisel::FrameRoute::SdoResponse);
    EXPECT_EQ(brisel::decodeSdoResponse(got[1]).dataText, "BB 00 00 00 ");
}
