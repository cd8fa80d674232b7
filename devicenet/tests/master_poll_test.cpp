// I/O exchange of an open slave: poll commands with and without changed outputs,
// output fragmentation, reassembly of fragmented poll responses, the change event,
// and a slave that stops answering while open.
#include <gtest/gtest.h>

#include "devicenet/core/devicenet_requests.h"
#include "devicenet/tests/master_fixture.h"

using namespace murvane;
using namespace murvane::test;
using canlink::makeMessage;

TEST(MasterPoll, UnchangedOutputsEverySecondCycleChangedOnesAtOnce)
{
    MasterFixture f;
    f.openWith(4, 2);
    const std::uint8_t first[] = {1, 2, 3, 4};
    std::copy(std::begin(first), std::end(first), f.slave.OutputData.begin());
    auto out = f.tick();
    ASSERT_EQ(out.size(), 1u);
    // Group 2 message 5 (poll command) to MAC 5, the 4 output bytes.
    EXPECT_EQ(out[0], makeMessage(0x42D, {1, 2, 3, 4}));
    EXPECT_EQ(f.slave.SlaveState, DnSlaveState::Open);
    f.reply(0x3C5, "AA BB");  // group 1 message 15 from MAC 5: the poll response

    // Unchanged outputs: the same bytes again every second cycle (never a poll of
    // length 0, which a DeviceNet slave takes as "master idle").
    for (int i = 0; i < 2; ++i) {
        out = f.tick();
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0], makeMessage(0x42D, {1, 2, 3, 4}));
        EXPECT_EQ(f.slave.SlaveState, DnSlaveState::PollPending);
        f.reply(0x3C5, "AA BB");
        EXPECT_TRUE(f.tick().empty());
        EXPECT_EQ(f.slave.SlaveState, DnSlaveState::Open);
    }
    f.slave.OutputData[3] = 0x80;
    out = f.tick();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], makeMessage(0x42D, {1, 2, 3, 0x80}));
    EXPECT_EQ(f.slave.SentOutput[3], 0x80);

    // A slave that consumes nothing gets the poll command of length 0.
    MasterFixture g;
    g.openWith(0, 2);
    out = g.tick();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], makeMessage(0x42D, {}));
}

TEST(MasterPoll, OutputFragments)
{
    struct Case {
        std::uint8_t consumed;
        std::vector<std::uint8_t> lengths;
        std::vector<std::uint8_t> fragmentBytes;
    };
    const Case cases[] = {
        {8, {8}, {}},                  // up to 8 bytes: one frame, no fragment byte
        {9, {8, 3}, {0x00, 0x81}},
        {14, {8, 8, 1}, {0x00, 0x41, 0x82}},  // a multiple of 7: the last carries only its fragment byte
        {20, {8, 8, 7}, {0x00, 0x41, 0x82}},
        {250, {}, {}},                 // checked below
    };
    for (const Case& c : cases) {
        MasterFixture f;
        f.openWith(c.consumed, 2);
        for (std::size_t i = 0; i < kDataSize; ++i)
            f.slave.OutputData[i] = static_cast<std::uint8_t>(i + 1);
        const auto out = f.tick();
        std::vector<std::uint8_t> joined;
        for (std::size_t k = 0; k < out.size(); ++k) {
            EXPECT_EQ(out[k].ID, 0x42D);
            const auto b = bytesOf(out[k]);
            if (!c.lengths.empty()) {
                EXPECT_EQ(b.size(), c.lengths[k]) << int(c.consumed) << " fragment " << k;
            }
            if (!c.fragmentBytes.empty()) {
                EXPECT_EQ(b[0], c.fragmentBytes[k]) << int(c.consumed) << " fragment " << k;
            }
            joined.insert(joined.end(), b.begin() + (out.size() > 1 ? 1 : 0), b.end());
        }
        ASSERT_EQ(joined.size(), c.consumed);
        for (std::size_t i = 0; i < joined.size(); ++i)
            ASSERT_EQ(joined[i], static_cast<std::uint8_t>(i + 1)) << int(c.consumed) << " byte " << i;
        if (c.consumed == 250) {
            ASSERT_EQ(out.size(), 36u);
            EXPECT_EQ(out[34].Data[0], 0x40 + 34);
            EXPECT_EQ(out[35].Data[0], 0x80 + 35);
            EXPECT_EQ(out[35].Len, 250 % 7 + 1);
        }
    }
}

TEST(MasterPoll, FragmentedInputFiresOnceWhenComplete)
{
    MasterFixture f;
    f.dn.setLogOptions(TDeviceNetLogOptions::of({loMessage, loCommunication}));
    f.openWith(2, 12);
    f.tick();
    // First fragment: fragment byte 00 and input bytes 1..7; last: 81 and bytes 8..12.
    f.reply(0x3C5, "00 01 02 03 04 05 06 07");
    EXPECT_EQ(f.dataChanged, 0);
    EXPECT_EQ(f.slave.InputData[0], 0);  // not given out before the message is whole
    f.reply(0x3C5, "81 08 09 0A 0B 0C");
    EXPECT_EQ(f.dataChanged, 1);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(f.slave.InputData[i], i + 1);
    EXPECT_TRUE(f.said("Fragemented Poll Response Slave 5, Fragment 1"));

    // The same input again: no event.
    f.reply(0x3C5, "00 01 02 03 04 05 06 07");
    f.reply(0x3C5, "81 08 09 0A 0B 0C");
    EXPECT_EQ(f.dataChanged, 1);

    // A message whose first fragment was lost is dropped whole.
    f.reply(0x3C5, "81 FF FF FF FF FF");
    EXPECT_EQ(f.dataChanged, 1);
    EXPECT_EQ(f.slave.InputData[7], 8);
    // So is one with a fragment missing in the middle.
    MasterFixture g;
    g.openWith(2, 20);
    g.reply(0x3C5, "00 01 02 03 04 05 06 07");
    g.reply(0x3C5, "82 0F 10 11 12 13 14");
    EXPECT_EQ(g.dataChanged, 0);
}

TEST(MasterPoll, LongFragmentedInputLandsInPlace)
{
    // 250 input bytes come in 36 fragments; counts above 15 must not wrap onto the start.
    MasterFixture f;
    f.openWith(2, 250);
    for (std::size_t k = 0; k < 36; ++k) {
        TCANMessage m;
        m.ID = 0x3C5;
        m.Data[0] = static_cast<std::uint8_t>(k == 0 ? 0x00 : (k == 35 ? 0x80 : 0x40) + k);
        std::size_t n = 0;
        for (; n < 7 && k * 7 + n < 250; ++n)
            m.Data[1 + n] = static_cast<std::uint8_t>(k * 7 + n);
        m.Len = static_cast<std::uint8_t>(1 + n);
        f.dn.FrameReceived(m, f.now);
    }
    f.drain();
    ASSERT_EQ(f.dataChanged, 1);
    for (std::size_t i = 0; i < 250; ++i)
        ASSERT_EQ(f.slave.InputData[i], static_cast<std::uint8_t>(i)) << i;

    // Fragment bytes that point beyond 250 bytes are cut, not written past the array.
    f.reply(0x3C5, "00 01");
    f.reply(0x3C5, "C1 01 02 03 04 05 06 07");  // an acknowledge type: drops the message
    f.reply(0x3C5, "00 01");
    for (int k = 1; k < 63; ++k) {
        TCANMessage m = makeMessage(0x3C5, {static_cast<std::uint8_t>(0x40 + k), 9, 9, 9, 9, 9, 9, 9});
        f.dn.FrameReceived(m, f.now);
    }
    f.dn.FrameReceived(makeMessage(0x3C5, {0x80 + 63, 9, 9, 9, 9, 9, 9, 9}), f.now);
    EXPECT_EQ(f.slave.InputData[249], 9);
}

TEST(MasterPoll, UnfragmentedInputAndTheChangeEvent)
{
    MasterFixture f;
    f.dn.setLogOptions(TDeviceNetLogOptions::of({loWarning, loCommunication}));
    f.openWith(2, 4);
    f.reply(0x3C5, "01 02 03 04");
    EXPECT_EQ(f.dataChanged, 1);
    EXPECT_TRUE(f.said("Unfragemented Poll Response Slave 5"));
    f.reply(0x3C5, "01 02 03 04");
    EXPECT_EQ(f.dataChanged, 1);
    f.reply(0x3C5, "01 02 03 05");
    EXPECT_EQ(f.dataChanged, 2);
    // A poll response from a MAC ID without a record changes nothing.
    f.reply(0x3C9, "FF FF FF FF");
    EXPECT_TRUE(f.said("No Slave with MAC ID 9 registered"));
    EXPECT_EQ(f.dataChanged, 2);
    EXPECT_EQ(f.slave.InputData[0], 1);
}

TEST(MasterPoll, ASlaveThatFallsSilentWhileOpenTimesOut)
{
    MasterFixture f;
    f.openWith(2, 2);
    const Millis openedAt = f.now;
    f.tick();                 // poll
    f.tick();                 // PollPending -> Open
    EXPECT_FALSE(f.said("TIMEOUT on Slave 5"));
    auto out = f.tick();      // the poll has waited a whole time-out
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(f.now, openedAt + 3 * 330ms);
    EXPECT_TRUE(f.said("TIMEOUT on Slave 5"));
    EXPECT_EQ(f.slave.SlaveState, DnSlaveState::Idle);
    EXPECT_EQ(f.slave.TimeoutCount, 1);
    // The next cycle opens it again from Allocate.
    out = f.tick();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], allocateRequest(5));
}

TEST(MasterPoll, OutputChangeIsJudgedOverTheConsumedSize)
{
    // Bytes beyond the consumed size (typed before the slave was open) are no change.
    MasterFixture f;
    f.slave.OutputData[6] = 0x55;
    f.openWith(2, 8);
    auto out = f.tick();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(f.slave.SlaveState, DnSlaveState::PollPending);
    f.reply(0x3C5, "00");
}
