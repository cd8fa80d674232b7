// "SetOperational": pre-operational now, start 1000 ms later, driven by hand.
#include <gtest/gtest.h>

#include "canopen/core/nmt_sequence.h"
#include "canlink/core/converter_frame.h"
#include "common/testing/test_bytes.h"

using namespace brisel;
using namespace std::chrono_literals;
using bb::test::Hex;
using bb::test::Vec;

TEST(NmtSequence, FixedMessagesOnTheLine)
{
    EXPECT_EQ(Vec(canlink::encodeConverterFrame(NmtPreOperationalAll).span()), Hex("04 00 00 80 00"));
    EXPECT_EQ(Vec(canlink::encodeConverterFrame(NmtStartAll).span()), Hex("04 00 00 01 00"));
}

TEST(NmtSequence, StartLeavesNoSoonerThan1000msAfterPreOperational)
{
    SetOperationalSequence s;
    EXPECT_FALSE(s.nextDeadline());
    EXPECT_FALSE(s.onTime(5000ms));
    EXPECT_EQ(s.begin(5000ms), NmtPreOperationalAll);
    EXPECT_EQ(s.nextDeadline(), 6000ms);
    EXPECT_FALSE(s.onTime(5999ms));
    const auto start = s.onTime(6000ms);
    ASSERT_TRUE(start);
    EXPECT_EQ(*start, NmtStartAll);
    EXPECT_FALSE(s.onTime(6001ms));  // once per begin()
    EXPECT_FALSE(s.nextDeadline());
}

TEST(NmtSequence, LateTimerStillSendsOnceAndRestartMovesTheDeadline)
{
    SetOperationalSequence s;
    s.begin(0ms);
    s.begin(400ms);  // a second click during the wait
    EXPECT_FALSE(s.onTime(1000ms));
    EXPECT_EQ(s.nextDeadline(), 1400ms);
    EXPECT_TRUE(s.onTime(9000ms));
    EXPECT_FALSE(s.running());

    s.begin(10000ms);
    s.cancel();  // the pre-operational command could not be sent
    EXPECT_FALSE(s.onTime(20000ms));
}
