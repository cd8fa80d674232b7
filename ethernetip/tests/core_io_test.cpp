// Output and input frames, the multicast address and the cyclic connection state.
#include <gtest/gtest.h>

#include "ethernetip/core/adapter_frames.h"
#include "ethernetip/core/io_connection.h"
#include "common/core/ipv4_text.h"
#include "common/testing/test_bytes.h"

using namespace gristel;
using bb::test::Hex;
using bb::test::Vec;

TEST(IoFrames, MulticastFromDeviceAddress)
{
    EXPECT_EQ(bb::LongToIp(Get_MulticastIP(bb::IpToLong("192.168.0.20"))), "239.192.3.128");
    EXPECT_EQ(bb::LongToIp(Get_MulticastIP(bb::IpToLong("10.0.0.0"))), "239.192.1.0");
    EXPECT_EQ(bb::LongToIp(Get_MulticastIP(bb::IpToLong("10.0.0.255"))), "239.192.32.224");
}

TEST(IoFrames, OutputFrameLayout)
{
    std::array<std::uint8_t, kMaxOutputFrame> buf{};
    const Bytes data = Hex("41 42");
    const std::size_t n = BuildOutputFrame({0x12344, 7, 0x0102, data}, buf);
    EXPECT_EQ(Bytes(buf.begin(), buf.begin() + n),
              Hex("02 00 02 80 08 00 44 23 01 00 07 00 00 00 B1 00 08 00 02 01 01 00 00 00 41 42"));
}

TEST(IoFrames, InputFrameReadsOnlyWhatArrived)
{
    const Bytes frame = BuildInputFrame(0x99, 5, 0x0304, Hex("0A 0B 0C"));
    const InputFrame f = ReadInputFrame(frame);
    EXPECT_EQ(f.itemCountLow, 2);
    EXPECT_EQ(f.cipSequence, 0x0304);
    EXPECT_EQ(Vec(f.data), Hex("0A 0B 0C"));

    const InputFrame shortFrame = ReadInputFrame(ByteSpan(frame).first(19));
    EXPECT_TRUE(shortFrame.hasItemCount);
    EXPECT_FALSE(shortFrame.hasSequence);
    EXPECT_TRUE(shortFrame.data.empty());
    EXPECT_FALSE(ReadInputFrame({}).hasItemCount);

    // The connection ID of the sequenced address item, when the item is one and its ID arrived.
    EXPECT_TRUE(f.hasConnectionId);
    EXPECT_EQ(f.connectionId, 0x99u);
    EXPECT_FALSE(ReadInputFrame(ByteSpan(frame).first(9)).hasConnectionId);
    Bytes otherItem = frame;
    otherItem[3] = 0x00;  // type 0x0002: no sequenced address item
    EXPECT_FALSE(ReadInputFrame(otherItem).hasConnectionId);
}

class IoConnectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        io.prepare(0x12345, 4, 3);
        io.opened();
    }
    OutputFrameView frame()
    {
        auto t = io.tick();
        auto v = ReadOutputFrame(t.frame);
        EXPECT_TRUE(v);
        return *v;
    }
    IoConnection io;
};

TEST_F(IoConnectionTest, SendsRaiseCipSequenceFramesRaiseEncapSequence)
{
    const OutputFrameView f1 = frame();
    EXPECT_EQ(f1.connectionId, 0x12344u);
    EXPECT_EQ(f1.encapSequence, 1u);
    EXPECT_EQ(f1.runIdle, 1u);
    EXPECT_EQ(Vec(f1.data), Hex("00 00 00 00"));

    const Bytes out = Hex("01 02 03 04");
    io.setOutput(out);
    io.setOutput(out);
    io.setOutput(out);
    const OutputFrameView f2 = frame();
    EXPECT_EQ(f2.cipSequence, f1.cipSequence + 3);
    EXPECT_EQ(Vec(f2.data), out);
    const OutputFrameView f3 = frame();
    EXPECT_EQ(f3.cipSequence, f2.cipSequence);
    EXPECT_EQ(f3.encapSequence, 3u);
}

TEST_F(IoConnectionTest, OutputFramesCarryTheO2TIdTheDeviceNamed)
{
    io.prepare(0x12345, 4, 3);
    io.opened(0x5A000011u);
    EXPECT_EQ(frame().connectionId, 0x5A000011u);
    // The next Start without an ID in the reply goes back to the originator's.
    io.prepare(0x22345, 4, 3);
    io.opened();
    EXPECT_EQ(frame().connectionId, 0x22344u);
}

TEST_F(IoConnectionTest, WatchdogEndsAfterSixSilentFrames)
{
    for (int i = 1; i <= 5; ++i)
        EXPECT_FALSE(io.tick().watchdogExpired) << i;
    EXPECT_TRUE(io.tick().watchdogExpired);

    io.prepare(0x12345, 4, 3);
    io.opened();
    for (int i = 0; i < 5; ++i)
        io.tick();
    io.onDatagram(BuildInputFrame(1, 1, 0, Hex("00 00 00")));  // any input frame resets it
    for (int i = 1; i <= 5; ++i)
        EXPECT_FALSE(io.tick().watchdogExpired);
}

TEST_F(IoConnectionTest, InputFramesConnectAndShowOnlyNewSequences)
{
    auto in = io.onDatagram(BuildInputFrame(1, 1, 1, Hex("AA BB CC DD")));
    EXPECT_TRUE(in.connectedNow);
    EXPECT_TRUE(in.newData);
    EXPECT_EQ(io.state(), IoConnection::kReceiving);
    EXPECT_EQ(Vec(io.inputEntry()), Hex("AA BB CC"));  // TtSize 3

    io.tick();
    in = io.onDatagram(BuildInputFrame(1, 2, 1, Hex("11 22 33")));
    EXPECT_FALSE(in.connectedNow);
    EXPECT_FALSE(in.newData);  // same sequence count: no entry, image unchanged
    EXPECT_EQ(io.watchdog(), 0);
    EXPECT_EQ(Vec(io.inputEntry()), Hex("AA BB CC"));

    in = io.onDatagram(BuildInputFrame(1, 3, 2, Hex("11")));
    EXPECT_TRUE(in.newData);  // a short frame updates only the bytes it carries
    EXPECT_EQ(Vec(io.inputEntry()), Hex("11 BB CC"));
}

TEST_F(IoConnectionTest, FirstFrameShowsEvenWithSequenceCountZero)
{
    auto in = io.onDatagram(BuildInputFrame(1, 1, 0, Hex("AA BB CC")));
    EXPECT_TRUE(in.newData);
    EXPECT_EQ(Vec(io.inputEntry()), Hex("AA BB CC"));
    EXPECT_FALSE(io.onDatagram(BuildInputFrame(1, 2, 0, Hex("AA BB CC"))).newData);
    // A new Start shows the first frame again, whatever the last count was.
    io.prepare(0x12345, 4, 3);
    io.opened();
    EXPECT_TRUE(io.onDatagram(BuildInputFrame(1, 1, 0, Hex("AA BB CC"))).newData);
}

TEST_F(IoConnectionTest, FrameWithOtherItemCountDoesNotConnect)
{
    Bytes odd = BuildInputFrame(1, 1, 1, Hex("01"));
    odd[0] = 3;
    EXPECT_FALSE(io.onDatagram(odd).connectedNow);
    EXPECT_EQ(io.state(), IoConnection::kAwaitingInput);
    // Oversize datagrams fill at most the 509-byte image.
    Bytes huge = BuildInputFrame(1, 1, 9, Bytes(1005, 0x55));
    EXPECT_TRUE(io.onDatagram(huge).newData);
}

TEST(IoConnection, IdleConnectionSendsNothing)
{
    IoConnection io;
    io.prepare(5, 8, 8);
    EXPECT_TRUE(io.tick().frame.empty());
}

// With the T->O ID the device named, frames of any other ID (or none) are left
// alone: they neither connect, nor feed the watchdog, nor show.
TEST_F(IoConnectionTest, NamedToIdTakesOnlyThatConnectionsFrames)
{
    io.prepare(0x12345, 4, 3);
    io.opened(0x5A000011u, 0x5A000012u);
    for (int i = 0; i < 5; ++i)
        io.tick();
    const Bytes strangers[] = {
        BuildInputFrame(0x12343, 1, 1, Hex("AA BB CC")),  // the originator's own T->O ID
        BuildInputFrame(0x5A000011u, 1, 1, Hex("AA BB CC")),
        Hex("02 00"),  // too short to carry an ID
    };
    for (const Bytes& d : strangers) {
        const auto in = io.onDatagram(d);
        EXPECT_FALSE(in.taken);
        EXPECT_FALSE(in.connectedNow);
        EXPECT_FALSE(in.newData);
    }
    EXPECT_EQ(io.state(), IoConnection::kAwaitingInput);
    EXPECT_EQ(io.watchdog(), 5);
    EXPECT_TRUE(io.tick().watchdogExpired);

    io.prepare(0x12345, 4, 3);
    io.opened(0x5A000011u, 0x5A000012u);
    const auto in = io.onDatagram(BuildInputFrame(0x5A000012u, 1, 1, Hex("AA BB CC")));
    EXPECT_TRUE(in.taken);
    EXPECT_TRUE(in.connectedNow);
    EXPECT_EQ(Vec(io.inputEntry()), Hex("AA BB CC"));
}
