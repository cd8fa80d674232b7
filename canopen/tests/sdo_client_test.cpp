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
            case SdoEvent::Kind::Aborted:
                lines.push_back("aborted;" + object(e->transfer) + ";" + e->result.dataText);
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

// Segmented transfers (CiA 301): node 5's device name 1008:00, 20 characters.
namespace {

const std::string kDeviceName = "Busbench CANopen sim";

// The frames the client sent since `from`, as hex.
std::vector<std::vector<std::uint8_t>> sentSince(const FakeLink& link, std::size_t from)
{
    std::vector<std::vector<std::uint8_t>> out;
    for (std::size_t i = from; i < link.sent.size(); ++i)
        out.push_back(Vec(link.sent[i].bytes()));
    return out;
}

// Reads 1008:00 up to the first segment request, answered "segmented, 20 bytes".
void openDeviceNameUpload(SdoClient& client, const FakeLink& link)
{
    ASSERT_TRUE(client.submit(SdoReadTransfer(5, 0x1008, 0x00), 0ms));
    ASSERT_TRUE(client.onFrame(makeMessage(0x585, {0x41,              // initiate upload response: segmented, size indicated
                                                   0x08, 0x10, 0x00,  // 1008:00
                                                   0x14, 0, 0, 0}),   // size 20 (LE)
                               10ms));
    ASSERT_EQ(link.sent.size(), 2u);
    EXPECT_EQ(Vec(link.sent[1].bytes()), Hex("60 "                     // upload segment request, toggle 0
                                             "00 00 00 00 00 00 00"));  // reserved
}

}  // namespace

TEST_F(SdoClientTest, ALongValueIsReadInSegmentsTheToggleAlternatingEachWithItsOwnWait)
{
    openDeviceNameUpload(client, link);
    EXPECT_EQ(client.nextDeadline(), 1010ms);  // the segment's wait counts from its request

    EXPECT_TRUE(client.onFrame(makeMessage(0x585, {0x00,  // upload segment response: toggle 0, 7 bytes, more follow
                                                   'B', 'u', 's', 'b', 'e', 'n', 'c'}),
                               20ms));
    ASSERT_EQ(link.sent.size(), 3u);
    EXPECT_EQ(Vec(link.sent[2].bytes()), Hex("70 00 00 00 00 00 00 00"));  // next request, toggle 1
    EXPECT_EQ(client.nextDeadline(), 1020ms);
    EXPECT_TRUE(client.onFrame(makeMessage(0x585, {0x10,  // toggle 1, 7 bytes, more follow
                                                   'h', ' ', 'C', 'A', 'N', 'o', 'p'}),
                               30ms));
    EXPECT_EQ(Vec(link.sent[3].bytes()), Hex("60 00 00 00 00 00 00 00"));  // toggle 0 again
    EXPECT_TRUE(events().empty());
    EXPECT_TRUE(client.onFrame(makeMessage(0x585, {0x03,  // toggle 0, n = 1 byte unused (bits 3..1), last segment
                                                   'e', 'n', ' ', 's', 'i', 'm', 0x00}),
                               40ms));
    EXPECT_EQ(link.sent.size(), 4u);  // the last segment is not answered
    EXPECT_FALSE(client.busy());
    EXPECT_EQ(client.nextDeadline(), std::nullopt);
    EXPECT_EQ(events(), (Lines{"answered;1008:00;42 75 73 62 65 6E 63 68 20 43 41 4E 6F 70 65 6E 20 73 69 6D "}));
}

TEST_F(SdoClientTest, SegmentedReadWithoutASizeTakesWhatTheSegmentsCarry)
{
    ASSERT_TRUE(client.submit(SdoReadTransfer(5, 0x100A, 0x00), 0ms));
    ASSERT_TRUE(client.onFrame(makeMessage(0x585, {0x40, 0x0A, 0x10, 0x00, 0, 0, 0, 0}), 5ms));  // segmented, no size
    EXPECT_TRUE(client.onFrame(makeMessage(0x585, {0x09,  // toggle 0, n = 4 unused, last
                                                   '1', '.', '0', 0, 0, 0, 0}),
                               10ms));
    EXPECT_EQ(events(), (Lines{"answered;100A:00;31 2E 30 "}));
}

TEST_F(SdoClientTest, SegmentFaultsAreAbortedWithTheirCodeAndTheAbortGoesToTheNode)
{
    const struct {
        const char* what;
        canlink::TCANMessage answer;  // the first segment's answer
        bool abortSent;               // an abort frame goes to the node
        const char* shown;            // the abort code's bytes as the Data field shows them
    } cases[] = {
        // toggle 1 where 0 is due: 0503 0000 "Toggle bit not alternated"
        {"wrong toggle", makeMessage(0x585, {0x10, 'B', 'u', 's', 'b', 'e', 'n', 'c'}), true, "00 00 03 05 "},
        // a download segment answer (scs 1) in an upload: 0504 0001 "command specifier not valid"
        {"unexpected command", makeMessage(0x585, {0x20, 0, 0, 0, 0, 0, 0, 0}), true, "01 00 04 05 "},
        // the last segment ends at 7 of 20 bytes: 0607 0010, the node has ended, nothing is sent
        {"short of the size", makeMessage(0x585, {0x01, 'B', 'u', 's', 'b', 'e', 'n', 'c'}), false, "10 00 07 06 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        link.sent.clear();
        openDeviceNameUpload(client, link);
        EXPECT_TRUE(client.onFrame(c.answer, 20ms));
        EXPECT_FALSE(client.busy());
        EXPECT_EQ(events(), (Lines{std::string("aborted;1008:00;") + c.shown}));
        if (c.abortSent) {
            ASSERT_EQ(link.sent.size(), 3u);
            EXPECT_EQ(link.sent[2].ID, 0x605);
            EXPECT_EQ(Vec(link.sent[2].bytes()), Hex(std::string("80 "          // abort transfer
                                                                 "08 10 00 ")  // 1008:00
                                                     + c.shown));              // the code (LE)
        } else {
            EXPECT_EQ(link.sent.size(), 2u);
        }
    }
}

TEST_F(SdoClientTest, ASegmentWaitThatRunsOutAbortsAtTheNodeAndTheNodesAbortEndsTheRead)
{
    openDeviceNameUpload(client, link);
    client.onTime(1009ms);
    EXPECT_TRUE(events().empty());
    client.onTime(1010ms);
    ASSERT_EQ(link.sent.size(), 3u);
    EXPECT_EQ(Vec(link.sent[2].bytes()), Hex("80 08 10 00 00 00 04 05"));  // abort 0504 0000: timed out
    EXPECT_EQ(events(), (Lines{"timed-out;1008:00"}));

    // The node aborts during the segments: its abort is the answer.
    link.sent.clear();
    openDeviceNameUpload(client, link);
    EXPECT_TRUE(client.onFrame(makeMessage(0x585, {0x80, 0x08, 0x10, 0x00, 0x00, 0x00, 0x00, 0x08}), 20ms));
    EXPECT_EQ(events(), (Lines{"answered;1008:00;00 00 00 08 ;abort"}));
    EXPECT_EQ(link.sent.size(), 2u);
}

TEST_F(SdoClientTest, ALongValueIsWrittenInSegmentsOfSevenBytesWithItsSizeIndicated)
{
    std::vector<std::uint8_t> domain(100);
    for (std::size_t i = 0; i < domain.size(); ++i)
        domain[i] = static_cast<std::uint8_t>(i);
    ASSERT_TRUE(client.submit(SdoSegmentedWriteTransfer(5, 0x2200, 0x00, domain), 0ms));
    ASSERT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(Vec(link.sent[0].bytes()), Hex("21 "           // initiate download: segmented, size indicated
                                             "00 22 00 "     // 2200:00
                                             "64 00 00 00"));  // size 100 (LE)
    ASSERT_TRUE(client.onFrame(makeMessage(0x585, {0x60, 0x00, 0x22, 0x00, 0, 0, 0, 0}), 10ms));
    // 14 segments of 7 bytes, then one of 2; each confirmed with the segment's toggle.
    for (int segment = 0; segment < 15; ++segment) {
        SCOPED_TRACE(segment);
        ASSERT_EQ(link.sent.size(), std::size_t(segment) + 2);
        const auto sent = Vec(link.sent.back().bytes());
        const bool toggle = segment % 2 == 1;
        const bool last = segment == 14;
        const std::uint8_t command = static_cast<std::uint8_t>((toggle ? 0x10 : 0x00)  // download segment, toggle
                                                               | (last ? (5 << 1) | 1 : 0));  // 5 unused, last
        EXPECT_EQ(sent[0], command);
        for (std::size_t i = 0; i < (last ? 2u : 7u); ++i)
            EXPECT_EQ(sent[1 + i], domain[std::size_t(segment) * 7 + i]);
        if (last)
            EXPECT_EQ(std::vector<std::uint8_t>(sent.begin() + 3, sent.end()), std::vector<std::uint8_t>(5, 0));
        EXPECT_TRUE(events().empty());
        EXPECT_TRUE(client.onFrame(makeMessage(0x585, {static_cast<std::uint8_t>(toggle ? 0x30 : 0x20),  // confirmed
                                                       0, 0, 0, 0, 0, 0, 0}),
                                   Millis(20 + segment)));
    }
    EXPECT_EQ(link.sent.size(), 16u);
    EXPECT_EQ(events(), (Lines{"answered;2200:00;00 00 00 00 "}));
    EXPECT_FALSE(client.busy());
}

TEST_F(SdoClientTest, ADownloadConfirmationWithTheWrongToggleIsAborted)
{
    ASSERT_TRUE(client.submit(SdoSegmentedWriteTransfer(5, 0x2200, 0x00, std::vector<std::uint8_t>(10, 0xAA)), 0ms));
    ASSERT_TRUE(client.onFrame(makeMessage(0x585, {0x60, 0x00, 0x22, 0x00, 0, 0, 0, 0}), 10ms));
    EXPECT_EQ(Vec(link.sent[1].bytes()), Hex("00 AA AA AA AA AA AA AA"));  // toggle 0, 7 bytes, more follow
    EXPECT_TRUE(client.onFrame(makeMessage(0x585, {0x30, 0, 0, 0, 0, 0, 0, 0}), 20ms));  // toggle 1: wrong
    ASSERT_EQ(link.sent.size(), 3u);
    EXPECT_EQ(Vec(link.sent[2].bytes()), Hex("80 00 22 00 00 00 03 05"));
    EXPECT_EQ(events(), (Lines{"aborted;2200:00;00 00 03 05 "}));
}
