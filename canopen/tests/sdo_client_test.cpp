// SdoClient on a hand-driven clock: a fake link records the frames, the tests play
// the node's answers and read the engine's events as lines
// ("answered;1018:01;BB 00 00 00 ", "timed-out;1018:01").
#include <gtest/gtest.h>

#include <cstdio>

#include "canopen/core/sdo_client.h"
#include "canopen/core/sdo_requests.h"
#include "common/testing/test_bytes.h"

using namespace brisel;
using namespace std::chrono_literals;
using canlink::makeMessage;
using bb::test::Hex;
using bb::test::Vec;

namespace {

class FakeLink : public CanFrameSink {
public:
    bool sendCan(const canlink::TCANMessage& msg) override
    {
        if (refuse)
            return false;
        sent.push_back(msg);
        return true;
    }
    std::vector<canlink::TCANMessage> sent;
    bool refuse = false;
};

std::string object(const SdoTransfer& t)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04X:%02X", t.index, t.subIndex);
    return buf;
}

class SdoClientTest : public ::testing::Test {
protected:
    // Every event queued so far, as lines.
    std::vector<std::string> events()
    {
        std::vector<std::string> lines;
        while (auto e = client.takeEvent()) {
            switch (e->kind) {
            case SdoEvent::Kind::Answered:
                lines.push_back("answered;" + object(e->transfer) + ";" + e->result.dataText +
                                (e->result.abort ? ";abort" : ""));
                break;
            case SdoEvent::Kind::TimedOut: lines.push_back("timed-out;" + object(e->transfer)); break;
            case SdoEvent::Kind::NotSent: lines.push_back("not-sent;" + object(e->transfer)); break;
            }
        }
        return lines;
    }
    using Lines = std::vector<std::string>;

    FakeLink link;
    SdoClient client{link};
};

// Node 5's answer to a read of 1018:01: expedited, 4 bytes, value 0x000000BB.
const canlink::TCANMessage kVendorIdAnswer = makeMessage(0x585, {0x43, 0x18, 0x10, 0x01, 0xBB, 0x00, 0x00, 0x00});

}  // namespace

TEST_F(SdoClientTest, ReadGoesOutAtOnceAndEndsWithTheNodesAnswer)
{
    ASSERT_TRUE(client.submit(SdoReadTransfer(5, 0x1018, 0x01), 0ms));
    ASSERT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(link.sent[0].ID, 0x605);  // SDO client to server, node 5
    EXPECT_EQ(Vec(link.sent[0].bytes()), Hex("40 "             // initiate upload request
                                             "18 10 01 "       // index 0x1018 (low byte first), subindex 1
                                             "00 00 DF 16"));  // reserved
    EXPECT_TRUE(client.busy());
    EXPECT_EQ(client.nextDeadline(), 1000ms);

    EXPECT_TRUE(client.onFrame(kVendorIdAnswer, 40ms));
    EXPECT_EQ(events(), (Lines{"answered;1018:01;BB 00 00 00 "}));
    EXPECT_FALSE(client.busy());
    EXPECT_EQ(client.nextDeadline(), std::nullopt);
    // Nothing more happens when the old deadline passes.
    client.onTime(1000ms);
    EXPECT_TRUE(events().empty());
}

TEST_F(SdoClientTest, OnlyTheAnswerOfTheNodeAndObjectAskedEndsTheWait)
{
    ASSERT_TRUE(client.submit(SdoReadTransfer(5, 0x1018, 0x01), 0ms));
    const struct {
        const char* what;
        canlink::TCANMessage frame;
    } strangers[] = {
        {"another node", makeMessage(0x586, {0x43, 0x18, 0x10, 0x01, 1, 2, 3, 4})},
        {"another index", makeMessage(0x585, {0x43, 0x17, 0x10, 0x01, 1, 2, 3, 4})},
        {"another subindex", makeMessage(0x585, {0x43, 0x18, 0x10, 0x02, 1, 2, 3, 4})},
        {"a download confirmation", makeMessage(0x585, {0x60, 0x18, 0x10, 0x01, 0, 0, 0, 0})},
        {"an abort of another object", makeMessage(0x585, {0x80, 0x18, 0x10, 0x02, 0, 0, 2, 6})},
        {"the node's own request id", makeMessage(0x605, {0x43, 0x18, 0x10, 0x01, 1, 2, 3, 4})},
        {"a heartbeat", makeMessage(0x705, {0x7F})},
        {"too short for an object", makeMessage(0x585, {0x43, 0x18, 0x10})},
    };
    for (const auto& s : strangers) {
        EXPECT_FALSE(client.onFrame(s.frame, 10ms)) << s.what;
        EXPECT_TRUE(client.busy()) << s.what;
    }
    EXPECT_TRUE(events().empty());
    EXPECT_TRUE(client.onFrame(kVendorIdAnswer, 20ms));
    EXPECT_EQ(events(), (Lines{"answered;1018:01;BB 00 00 00 "}));
}

TEST_F(SdoClientTest, WriteEndsWithTheConfirmationOrAnAbortOfItsObject)
{
    const auto request = SdoWrite(5, 0x2001, buildSdoWriteRequest(0x2001, 0x00, "34 12"), 0x00);
    ASSERT_TRUE(request);
    ASSERT_TRUE(client.submit(SdoWriteTransfer(5, 0x2001, 0x00, *request.value), 0ms));
    // An upload answer for the same object is not what a write waits for.
    EXPECT_FALSE(client.onFrame(makeMessage(0x585, {0x4B, 0x01, 0x20, 0x00, 0x34, 0x12, 0, 0}), 5ms));
    EXPECT_TRUE(client.onFrame(makeMessage(0x585, {0x60,           // initiate download response
                                                   0x01, 0x20, 0x00,  // 2001:00
                                                   0, 0, 0, 0}),
                               10ms));
    EXPECT_EQ(events(), (Lines{"answered;2001:00;00 00 00 00 "}));

    ASSERT_TRUE(client.submit(SdoWriteTransfer(5, 0x2001, 0x00, *request.value), 20ms));
    EXPECT_TRUE(client.onFrame(makeMessage(0x585, {0x80,              // abort transfer
                                                   0x01, 0x20, 0x00,  // 2001:00
                                                   0x02, 0x00, 0x01, 0x06}),  // 0601 0002: read-only
                               30ms));
    EXPECT_EQ(events(), (Lines{"answered;2001:00;02 00 01 06 ;abort"}));
}

TEST_F(SdoClientTest, NoAnswerTimesOutAfterTheWaitAndALateAnswerIsNotTakenForTheNext)
{
    ASSERT_TRUE(client.submit(SdoReadTransfer(5, 0x1018, 0x01), 100ms));
    client.onTime(1099ms);
    EXPECT_TRUE(events().empty());
    EXPECT_TRUE(client.busy());
    client.onTime(1100ms);
    EXPECT_EQ(events(), (Lines{"timed-out;1018:01"}));
    EXPECT_FALSE(client.busy());
    EXPECT_EQ(client.nextDeadline(), std::nullopt);

    // The next read asks for another object; the first one's answer, late, is not its answer.
    ASSERT_TRUE(client.submit(SdoReadTransfer(5, 0x1008, 0x00), 1200ms));
    EXPECT_FALSE(client.onFrame(kVendorIdAnswer, 1210ms));
    EXPECT_TRUE(client.busy());
    EXPECT_TRUE(events().empty());
}

TEST_F(SdoClientTest, TimeOutInWords)
{
    EXPECT_EQ(sdoTimeoutInfo(SdoReadTransfer(5, 0x1018, 0x01)),
              (std::vector<std::string>{"Error during SDO-Transfer",
                                        "Abort code 0504 0000 at 1018:01: SDO protocol timed out",
                                        "No SDO response from node 05"}));
    EXPECT_EQ(noSdoResponseText(0x7F), "No SDO response from node 7F");
}

TEST_F(SdoClientTest, OneTransferAtATimeTheQueueInOrderEachWithItsOwnWait)
{
    ASSERT_TRUE(client.submit(SdoReadTransfer(5, 0x1018, 0x01), 0ms));
    ASSERT_TRUE(client.submit(SdoReadTransfer(5, 0x1018, 0x02), 10ms));
    ASSERT_TRUE(client.submit(SdoReadTransfer(6, 0x1000, 0x00), 20ms));
    EXPECT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(client.queued(), 2u);

    // The answer ends the first; the second goes out at the next onTime, asked for at once.
    ASSERT_TRUE(client.onFrame(kVendorIdAnswer, 300ms));
    EXPECT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(client.nextDeadline(), 300ms);
    client.onTime(300ms);
    ASSERT_EQ(link.sent.size(), 2u);
    EXPECT_EQ(Vec(link.sent[1].bytes()), Hex("40 18 10 02 00 00 DF 16"));  // upload 1018:02
    // Its wait counts from its own request.
    EXPECT_EQ(client.nextDeadline(), 1300ms);

    // It times out; the third, to node 6, follows.
    client.onTime(1300ms);
    ASSERT_EQ(link.sent.size(), 3u);
    EXPECT_EQ(link.sent[2].ID, 0x606);
    EXPECT_EQ(client.nextDeadline(), 2300ms);
    ASSERT_TRUE(client.onFrame(makeMessage(0x586, {0x43, 0x00, 0x10, 0x00, 0x91, 0x01, 0x0F, 0x00}), 1400ms));
    EXPECT_EQ(events(), (Lines{"answered;1018:01;BB 00 00 00 ", "timed-out;1018:02",
                               "answered;1000:00;91 01 0F 00 "}));
    EXPECT_EQ(client.queued(), 0u);
    EXPECT_EQ(client.nextDeadline(), std::nullopt);
}

TEST_F(SdoClientTest, ARequestTheLinkRefusesWaitsForNothing)
{
    link.refuse = true;
    EXPECT_FALSE(client.submit(SdoReadTransfer(5, 0x1018, 0x01), 0ms));
    EXPECT_FALSE(client.busy());
    EXPECT_EQ(client.nextDeadline(), std::nullopt);
    EXPECT_TRUE(events().empty());

    // Queued ones the link refuses later are reported and skipped.
    link.refuse = false;
    ASSERT_TRUE(client.submit(SdoReadTransfer(5, 0x1018, 0x01), 0ms));
    ASSERT_TRUE(client.submit(SdoReadTransfer(5, 0x1018, 0x02), 0ms));
    ASSERT_TRUE(client.submit(SdoReadTransfer(5, 0x1018, 0x03), 0ms));
    ASSERT_TRUE(client.onFrame(kVendorIdAnswer, 10ms));
    link.refuse = true;
    client.onTime(10ms);
    EXPECT_EQ(events(), (Lines{"answered;1018:01;BB 00 00 00 ", "not-sent;1018:02", "not-sent;1018:03"}));
    EXPECT_FALSE(client.busy());
    EXPECT_EQ(client.nextDeadline(), std::nullopt);
}

TEST_F(SdoClientTest, ResetDropsTheTransferAndTheQueue)
{
    ASSERT_TRUE(client.submit(SdoReadTransfer(5, 0x1018, 0x01), 0ms));
    ASSERT_TRUE(client.submit(SdoReadTransfer(5, 0x1018, 0x02), 0ms));
    client.reset();
    EXPECT_FALSE(client.busy());
    EXPECT_EQ(client.queued(), 0u);
    EXPECT_EQ(client.nextDeadline(), std::nullopt);
    client.onTime(5000ms);
    EXPECT_FALSE(client.onFrame(kVendorIdAnswer, 5000ms));
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(link.sent.size(), 1u);
}
