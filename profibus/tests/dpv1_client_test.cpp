// The DPV1 class 2 client through the driver: create, initiate, read with a good and a bad
// index, data transport, abort and the closed indication, destroy; and alone on a
// silent line: what it refuses, what it answers without the bus, a destroyed
// connection's request.
#include "profibus/tests/driver_fixture.h"

#include "common/testing/test_bytes.h"
#include "profibus/core/dpv1_client.h"

using namespace tolvik;
using namespace tolvik::test;
using bb::test::Hex;
using bb::test::Vec;

namespace {

struct DpeFixture : DriverFixture {
    std::uint32_t ref = 0;

    void connect()
    {
        init();
        ASSERT_EQ(driver.DPECreateConnection(ref), DP_NO_ERROR);
        ASSERT_EQ(driver.DPESendRequest(MakeInitiateRequest(ref, 1)), DP_NO_ERROR);
        runFor(0);
        const TDPEResult r = take();
        ASSERT_EQ(r.type, kDpeInitiatePos) << DpeResultLines(r)[0];
    }
    TDPEResult take()
    {
        TDPEResult r;
        EXPECT_EQ(driver.DPEReadResult(r), DP_NO_ERROR);
        return r;
    }
    TDPEResult readRecord(long long slot, long long index, long long length)
    {
        TDPERequest q;
        EXPECT_EQ(MakeReadRequest(ref, slot, index, length, q), DpeCheck::Ok);
        EXPECT_EQ(driver.DPESendRequest(q), DP_NO_ERROR);
        runFor(0);
        return take();
    }
};

}  // namespace

TEST_F(DpeFixture, ReadWithAGoodAndABadIndex)
{
    connect();
    notices();
    const TDPEResult good = readRecord(0, 0, 1);
    EXPECT_EQ(DpeResultLines(good), (std::vector<std::string>{"DPE Read confirmation positive!",
                                                              "Ref: " + std::to_string(ref), "Data:", " 2A", ""}));
    const auto n = notices();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].wParam, 4u);
    EXPECT_EQ(n[0].lParam, 0u);

    struct Case {
        long long slot, index;
        std::uint8_t code1;
    };
    const Case bad[] = {{0, 9, dpv1::err::kInvalidIndex}, {7, 0, dpv1::err::kInvalidSlot}};
    for (const Case& c : bad) {
        const TDPEResult r = readRecord(c.slot, c.index, 1);
        EXPECT_EQ(r.type, kDpeReadNeg);
        EXPECT_EQ(r.reference, ref);
        EXPECT_EQ(r.body[0], dpv1::kErrorDecodeDpv1);
        EXPECT_EQ(r.body[1], c.code1);
    }
}

TEST_F(DpeFixture, TransportAbortAndClosed)
{
    connect();
    TDPERequest q;
    ASSERT_EQ(MakeTransportRequest(ref, 1, 1, Hex("30 30 30"), q), DpeCheck::Ok);
    ASSERT_EQ(driver.DPESendRequest(q), DP_NO_ERROR);
    runFor(0);
    const TDPEResult t = take();
    EXPECT_EQ(t.type, kDpeTransportPos);
    EXPECT_EQ(Vec(t.lengthData()), Hex("30 30 30"));

    ASSERT_EQ(driver.DPESendRequest(MakeAbortRequest(ref)), DP_NO_ERROR);
    runFor(0);
    EXPECT_EQ(take().type, kDpeClosedInd);
    EXPECT_EQ(slave.openC2Connections(), 0);
    EXPECT_EQ(driver.DPEDestroyConnection(ref), DP_NO_ERROR);
    EXPECT_EQ(driver.DPEDestroyConnection(ref), DP_GENERIC_ERROR);
    EXPECT_EQ(driver.DPESendRequest(MakeAbortRequest(ref)), DP_GENERIC_ERROR);
    TDPEResult none;
    EXPECT_EQ(driver.DPEReadResult(none), DP_NORESULT);
}

TEST_F(DpeFixture, RequestsTheDriverRefusesOrAnswersLocally)
{
    init();
    ASSERT_EQ(driver.DPECreateConnection(ref), DP_NO_ERROR);
    // A read before any initiate: refused by the master itself, not sent.
    TDPERequest q;
    MakeReadRequest(ref, 0, 0, 1, q);
    ASSERT_EQ(driver.DPESendRequest(q), DP_NO_ERROR);
    runFor(0);
    const TDPEResult r = take();
    EXPECT_EQ(r.type, kDpeReadNeg);
    EXPECT_EQ(r.body[1], dpv1::err::kStateConflict);
    EXPECT_EQ(driver.telegramsSent(), 0);
    // An abort without a connection on the bus closes at once (StopConn waits for it).
    driver.DPESendRequest(MakeAbortRequest(ref));
    runFor(0);
    EXPECT_EQ(take().type, kDpeClosedInd);
    // Lengths a PDU cannot carry, a slave address beyond the bus, unknown services.
    q.params[2] = 241;
    EXPECT_EQ(driver.DPESendRequest(q), DP_BAD_LENGTH);
    EXPECT_EQ(driver.DPESendRequest(MakeInitiateRequest(ref, 200)), DP_ILL_ADDRESS);
    TDPERequest odd;
    odd.reference = ref;
    odd.service = 5;
    EXPECT_EQ(driver.DPESendRequest(odd), DP_GENERIC_ERROR);
}

TEST_F(DpeFixture, SlaveGoneDuringAConnectionGivesAnAbortIndication)
{
    connect();
    bus.setPlugged(1, false);
    TDPERequest q;
    MakeReadRequest(ref, 0, 0, 1, q);
    driver.DPESendRequest(q);
    runFor(100);
    const TDPEResult r = take();
    EXPECT_EQ(r.type, kDpeAbortInd);
    EXPECT_EQ(DpeResultLines(r)[2], "Locally generated: true");
}

namespace {

struct SilentLine : FdlBackend {
    std::vector<fdl::Telegram> sent;
    bool openBackend(const DriverParameters&) override { return true; }
    void closeBackend() override {}
    bool sendFrame(bb::ByteSpan frame) override
    {
        sent.push_back(fdl::Parse(frame).telegram);
        return true;
    }
};

}  // namespace

TEST(Dpv1ClientAlone, WhatNeedsNoBusSettlesAtOnceAndADestroyedConnectionsRequestEndsWithoutAResult)
{
    SilentLine line;
    FdlLink link(line, DriverTiming{});
    Dpv1Client client(link, DriverTiming{});
    const std::uint32_t ref = client.createConnection();
    // Refused before they are queued.
    EXPECT_EQ(client.queue(MakeInitiateRequest(ref + 1, 1)), DP_GENERIC_ERROR) << "no such connection";
    EXPECT_EQ(client.queue(MakeInitiateRequest(ref, 127)), DP_ILL_ADDRESS);
    EXPECT_EQ(client.queue(MakeInitiateRequest(ref, 0)), DP_ILL_ADDRESS) << "the master's own address";
    EXPECT_FALSE(client.hasWork());
    // A read and an abort on a connection not initiated: answered without the bus.
    TDPERequest read;
    ASSERT_EQ(MakeReadRequest(ref, 0, 0, 4, read), DpeCheck::Ok);
    ASSERT_EQ(client.queue(read), DP_NO_ERROR);
    ASSERT_EQ(client.queue(MakeAbortRequest(ref)), DP_NO_ERROR);
    EXPECT_EQ(client.startNext(Millis(0)), Dpv1Client::Start::Settled);
    EXPECT_EQ(client.startNext(Millis(0)), Dpv1Client::Start::Settled);
    std::optional<TDPEResult> r = client.takeResult();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->type, kDpeReadNeg);
    r = client.takeResult();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->type, kDpeClosedInd);
    EXPECT_TRUE(line.sent.empty());
    EXPECT_FALSE(link.busy());
    // An initiate goes on the line to the slave's initiate SAP; its connection is
    // destroyed while it waits: the request stays until its outcome, which says nothing.
    ASSERT_EQ(client.queue(MakeInitiateRequest(ref, 1)), DP_NO_ERROR);
    ASSERT_EQ(client.queue(read), DP_NO_ERROR);
    EXPECT_EQ(client.startNext(Millis(0)), Dpv1Client::Start::OnLine);
    ASSERT_EQ(line.sent.size(), 1u);
    EXPECT_EQ(line.sent[0].da, 1);
    EXPECT_EQ(line.sent[0].dsap, dp::kSapMsac2Initiate);
    EXPECT_TRUE(client.destroyConnection(ref));
    EXPECT_FALSE(client.destroyConnection(ref));
    EXPECT_TRUE(client.hasWork()) << "the request on the line, not the read queued behind it";
    client.onAnswer(std::nullopt, Millis(30));
    EXPECT_FALSE(client.takeResult());
    EXPECT_FALSE(client.hasWork());
}
