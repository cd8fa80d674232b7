// The master's open sequence and its time-outs, frame by frame, with the time driven
// by hand: MAC 5 opened over the Predefined Master/Slave Connection Set.
#include <gtest/gtest.h>

#include "devicenet/tests/master_fixture.h"

using namespace murvane;
using namespace murvane::test;
using canlink::makeMessage;

TEST(MasterOpen, SequenceIdentifiersAndBytes)
{
    MasterFixture f;
    f.start();
    EXPECT_TRUE(f.said("Hardware COM2 initialized, ready to communicate"));
    EXPECT_TRUE(f.said("Slave 5 added to internal list"));
    EXPECT_EQ(f.dn.nextDeadline(), 330ms);  // the cycle: 6 ticks of 55 ms

    auto out = f.tick();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(f.now, 330ms);
    // Group 2 message 6 (unconnected explicit request) to MAC 5: 0x400 + 5*8 + 6
    EXPECT_EQ(out[0].ID, 0x42E);
    EXPECT_EQ(bytesOf(out[0]), Hex("00 "     // header: not fragmented, source MAC 0
                                   "4B "     // Allocate Master/Slave Connection Set
                                   "03 01 "  // class DeviceNet, instance 1
                                   "03 "     // allocation choice: explicit + polled
                                   "00"));   // allocator MAC 0
    // The time-out (12 ticks) is armed; the cycle waits for the answer.
    EXPECT_EQ(f.dn.nextDeadline(), 330ms + 660ms);

    // Allocate answered (group 2 message 3 from MAC 5: 0x42B): state Allocated.
    out = f.reply(0x42B, "00 CB 00");
    EXPECT_EQ(f.slave.SlaveState, DnSlaveState::Allocated);
    ASSERT_EQ(out.size(), 1u);
    // Group 2 message 4 (explicit request) to MAC 5: 0x42C
    EXPECT_EQ(out[0].ID, 0x42C);
    EXPECT_EQ(bytesOf(out[0]), Hex("40 "     // header: transaction bit, source MAC 0
                                   "10 "     // Set_Attribute_Single
                                   "05 01 "  // Connection, instance 1 (explicit)
                                   "09 "     // expected_packet_rate
                                   "02 FF"));// 0xFF02 ms, little-endian

    out = f.reply(0x42B, "40 90");
    EXPECT_TRUE(f.said("Set Expected Packet Rate for Explizit Connection to 0 for slave 5"));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(bytesOf(out[0]), Hex("40 10 05 02 09 02 FF"));  // the same for instance 2 (poll)

    out = f.reply(0x42B, "40 90");
    EXPECT_TRUE(f.said("Set Expected Packet Rate for Poll Connection to 0 for slave 5"));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].ID, 0x42C);
    EXPECT_EQ(bytesOf(out[0]), Hex("40 0E "   // Get_Attribute_Single
                                   "05 02 "   // Connection, instance 2 (poll)
                                   "08 "      // consumed_connection_size
                                   "00 00")); // two trailing zero bytes: length 7

    out = f.reply(0x42B, "40 8E 04 00");
    EXPECT_EQ(f.slave.ConsumedSize, 4);
    EXPECT_TRUE(f.said("Consumed Connection Size Slave 5 is 4"));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(bytesOf(out[0]), Hex("40 0E 05 02 07 00 00"));  // produced_connection_size

    EXPECT_EQ(f.opened, 0);
    out = f.reply(0x42B, "40 8E 0C 00");
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(f.slave.ProducedSize, 12);
    EXPECT_TRUE(f.said("Produced Connection Size Slave 5 is 12"));
    EXPECT_EQ(f.slave.SlaveState, DnSlaveState::Open);
    EXPECT_EQ(f.opened, 1);
    // Time-out stopped, the cycle runs again from the answer.
    EXPECT_EQ(f.dn.nextDeadline(), f.now + 330ms);
    EXPECT_EQ(f.dn.LastRequest(), makeMessage(0x42C, {0x40, 0x0E, 0x05, 0x02, 0x07, 0x00, 0x00}));
}

TEST(MasterOpen, NoAnswerToAllocateRepeatsItAfterEachTimeout)
{
    MasterFixture f;
    f.start();
    for (int round = 1; round <= 3; ++round) {
        auto out = f.tick();
        ASSERT_EQ(out.size(), 1u) << round;
        EXPECT_EQ(out[0], allocateRequest(5));
        const Millis sentAt = f.now;
        out = f.tick();  // nothing answers: the time-out fires 12 ticks later
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(f.now, sentAt + 660ms);
        EXPECT_EQ(f.slave.SlaveState, DnSlaveState::Idle);
        EXPECT_EQ(f.slave.TimeoutCount, round);
        EXPECT_EQ(f.dn.nextDeadline(), f.now + 330ms);
    }
    // A repeated text is given once.
    EXPECT_EQ(f.count("TIMEOUT on Slave 5"), 1);
}

TEST(MasterOpen, AllocateAnsweredThenSilenceMakesTheSlaveNotExisting)
{
    MasterFixture f;
    f.start();
    f.tick();
    const Millis allocateAt = f.now;
    f.now += 100ms;
    f.reply(0x42B, "00 CB 00");
    ASSERT_EQ(f.slave.SlaveState, DnSlaveState::Allocated);
    // The one time-out armed with Allocate covers the whole sequence.
    EXPECT_TRUE(f.tick().empty());
    EXPECT_EQ(f.now, allocateAt + 660ms);
    EXPECT_EQ(f.slave.SlaveState, DnSlaveState::NotExisting);
    EXPECT_TRUE(f.said("TIMEOUT on Slave 5"));
    // The step that got no answer is named.
    EXPECT_TRUE(f.said("Set Expected Packet Rate for Explizit Connection failed on Slave 5: no answer"));
    // From now on it is passed over, cycle after cycle, with no frame.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(f.tick().empty());
    EXPECT_TRUE(f.said("Ignore not existing Slave 5 for polling"));
}

TEST(MasterOpen, ErrorAnswersNarrateTheStep)
{
    // A strict slave refuses the 7-byte Get with "Too much data": asked again in 5 bytes.
    MasterFixture f;
    f.start();
    f.tick();
    f.reply(0x42B, "00 CB 00");
    f.reply(0x42B, "40 90");
    f.reply(0x42B, "40 90");
    auto out = f.reply(0x42B, "40 94 15 FF");
    EXPECT_TRUE(f.said("Get Consumed Connection Size failed on Slave 5: Error Too much data, additional code 255"));
    EXPECT_EQ(f.slave.ConsumedSize, 0);  // not the error's 0x15
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].ID, 0x42C);
    EXPECT_EQ(bytesOf(out[0]), Hex("40 0E 05 02 08"));
    f.reply(0x42B, "40 8E 04 00");
    EXPECT_EQ(f.slave.ConsumedSize, 4);

    // Any other error to a size stops the sequence; the time-out ends it.
    out = f.reply(0x42B, "40 94 14 00");
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(f.said("Get Produced Connection Size failed on Slave 5: Error Attribute not supported, additional code 0"));
    EXPECT_EQ(f.slave.ProducedSize, 0);
    f.tick();
    EXPECT_EQ(f.slave.SlaveState, DnSlaveState::NotExisting);
    // It was answered (with an error): the time-out does not claim otherwise.
    EXPECT_FALSE(f.said("Get Produced Connection Size failed on Slave 5: no answer"));

    // An error to Allocate (a slave still allocated from the last run) is narrated and
    // the sequence goes on, as the slave's connections are there.
    MasterFixture g;
    g.start();
    g.tick();
    out = g.reply(0x42B, "00 94 0B FF");
    EXPECT_TRUE(g.said("Allocate failed on Slave 5: Error already in requested mode/state, additional code 255"));
    EXPECT_EQ(g.slave.SlaveState, DnSlaveState::Allocated);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], setExpectedPacketRate(5, 1));
}

TEST(MasterOpen, AnErrorFromAnotherStationIsNotTheFailureOfTheStep)
{
    // Allocate went to MAC 5; MAC 7, with no slave record, answers with an error.
    MasterFixture f;
    f.start();
    f.tick();
    auto out = f.reply(0x43B, "00 94 02 01");
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(f.said("No Slave with MAC ID 7 registered"));
    EXPECT_TRUE(f.said("Error response from MAC ID 7, a station that was not asked: Error Resource unavailable, "
                       "additional code 1"));
    for (const std::string& t : f.texts)
        EXPECT_EQ(t.find("failed on"), std::string::npos) << t;
    EXPECT_EQ(f.slave.SlaveState, DnSlaveState::Idle);
    // The step still waits for its own answer, and takes it.
    out = f.reply(0x42B, "00 CB 00");
    EXPECT_EQ(f.slave.SlaveState, DnSlaveState::Allocated);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], setExpectedPacketRate(5, 1));

    // The same during a size step: the sizes stay the slave's own.
    f.reply(0x42B, "40 90");
    f.reply(0x42B, "40 90");
    out = f.reply(0x43B, "40 94 15 FF");
    EXPECT_TRUE(out.empty());  // no second ask in the 5-byte form either
    EXPECT_FALSE(f.said("Get Consumed Connection Size failed on Slave 7: Error Too much data, additional code 255"));
    f.reply(0x42B, "40 8E 04 00");
    EXPECT_EQ(f.slave.ConsumedSize, 4);
}

TEST(MasterOpen, AutoOpenSlaveOpensWithoutRequestAndCountsTimeouts)
{
    MasterFixture f;
    f.slave.OpenRequest = false;
    f.start();
    EXPECT_TRUE(f.tick().empty());  // not wanted open: the cycle passes it over
    f.dn.setAutoOpenSlave(true);
    for (int i = 1; i <= 7; ++i) {
        ASSERT_EQ(f.tick().size(), 1u);  // Allocate
        f.tick();                        // time-out
        EXPECT_EQ(f.slave.TimeoutCount, i);
        EXPECT_EQ(f.slave.SlaveState, DnSlaveState::Idle);
    }
    f.tick();
    f.reply(0x42B, "00 CB 00");
    f.reply(0x42B, "40 90");
    f.reply(0x42B, "40 90");
    f.reply(0x42B, "40 8E 02 00");
    f.reply(0x42B, "40 8E 02 00");
    EXPECT_EQ(f.slave.SlaveState, DnSlaveState::Open);
    EXPECT_EQ(f.slave.TimeoutCount, 0);  // counted again from the open
}

TEST(MasterOpen, TimeoutStaysWithItsSlaveWhenAnotherMacSpeaks)
{
    MasterFixture f;
    f.start();
    f.tick();
    f.reply(0x42B, "00 CB 00");
    // A Duplicate MAC ID check from MAC 9, which has no record: "current slave" is none.
    f.reply(0x44F, "00 01 02 03");
    EXPECT_TRUE(f.said("No Slave with MAC ID 9 registered"));
    f.tick();
    EXPECT_EQ(f.slave.SlaveState, DnSlaveState::NotExisting);
    EXPECT_TRUE(f.dn.nextDeadline().has_value());  // the cycle goes on
}

TEST(MasterOpen, ReleaseWhenOpenRequestIsCleared)
{
    MasterFixture f;
    f.openWith(2, 2);
    f.slave.OpenRequest = false;
    EXPECT_TRUE(f.tick().empty());
    EXPECT_EQ(f.slave.SlaveState, DnSlaveState::CloseRequest);
    auto out = f.tick();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].ID, 0x42E);
    EXPECT_EQ(bytesOf(out[0]), Hex("00 4C 03 01 03 00"));  // Release, explicit + poll
    // Unanswered, the Release is asked again after a time-out instead of stopping the cycle.
    f.tick();
    EXPECT_EQ(f.tick(), std::vector<TCANMessage>{releaseRequest(5)});
    f.reply(0x42B, "00 CC");
    EXPECT_TRUE(f.said("Slave 5 deleted from internal list"));
    EXPECT_EQ(f.slave.SlaveState, DnSlaveState::Idle);
    EXPECT_TRUE(f.dn.slaves().empty());
    f.tick();
    EXPECT_TRUE(f.said("Idle Cycle " + std::to_string(f.dn.cycleCount())));
}
