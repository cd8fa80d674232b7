// The DP slave model alone, telegram by telegram: the state machine, the faults in
// its diagnosis, the watchdog, repeated requests and DPV1 class 2.
#include <gtest/gtest.h>

#include "common/testing/test_bytes.h"
#include "profibus/core/dp_services.h"
#include "profibus/core/dp_slave.h"

using namespace tolvik;
using bb::test::Hex;
using bb::test::Vec;

namespace {

constexpr std::uint8_t kMaster = 2;
constexpr std::uint8_t kSlave = 5;

struct SlaveFixture : ::testing::Test {
    DpSlave slave{[] {
        SlaveSettings s;
        s.address = kSlave;
        s.configurations = {Hex("31"), Hex("37")};
        return s;
    }()};
    dp::FrameCount count;
    Millis now{0};

    std::optional<fdl::Telegram> ask(const fdl::Telegram& t) { return slave.onRequest(t, now); }
    std::optional<fdl::Telegram> diag(std::uint8_t from = kMaster)
    {
        return ask(dp::SlaveDiagRequest(kSlave, from, count.next()));
    }
    std::vector<std::uint8_t> diagBytes(std::uint8_t from = kMaster)
    {
        const auto a = diag(from);
        return a ? Vec(a->payload()) : std::vector<std::uint8_t>{};
    }
    dp::PrmData prm(std::uint8_t status = 0x88, std::uint16_t ident = 0x2079)
    {
        dp::PrmData p;
        p.stationStatus = status;
        p.wdFact1 = 16;
        p.wdFact2 = 16;
        p.identNumber = ident;
        return p;
    }
    void start(const std::vector<std::uint8_t>& cfg = Hex("31"))
    {
        ask(dp::SetPrmRequest(kSlave, kMaster, count.next(), prm()));
        ask(dp::ChkCfgRequest(kSlave, kMaster, count.next(), cfg));
    }
    std::optional<fdl::Telegram> exchange(const std::vector<std::uint8_t>& out)
    {
        return ask(dp::DataExchangeRequest(kSlave, kMaster, count.next(), out));
    }
};

}  // namespace

TEST_F(SlaveFixture, StartUpToDataExchangeEchoingOutputs)
{
    // Power on: not ready, parameters wanted, no master, Ident 2079.
    EXPECT_EQ(diagBytes(), Hex("02 05 00 FF 20 79"));
    const auto ack = ask(dp::SetPrmRequest(kSlave, kMaster, count.next(), prm()));
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->kind, fdl::Kind::ShortAck);
    EXPECT_EQ(slave.state(), DpSlave::State::WaitCfg);
    EXPECT_EQ(slave.watchdogMs(), 2560);
    ask(dp::ChkCfgRequest(kSlave, kMaster, count.next(), Hex("31")));
    EXPECT_EQ(slave.state(), DpSlave::State::DataExchange);
    // Ready: octet 2 keeps WD_On and the always-1 bit, octet 4 is the master.
    EXPECT_EQ(diagBytes(), Hex("00 0C 00 02 20 79"));

    const auto a = exchange(Hex("A1 A2"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->da, kMaster);
    EXPECT_EQ(a->sa, kSlave);
    EXPECT_EQ(a->fc, fdl::fc::kDataLow);
    EXPECT_EQ(Vec(a->payload()), Hex("A1 A2"));
    EXPECT_EQ(Vec(slave.outputs()), Hex("A1 A2"));

    slave.setEcho(false);
    slave.setInputs(Hex("0B 0C"));
    EXPECT_EQ(Vec(exchange(Hex("A3 A4"))->payload()), Hex("0B 0C"));
}

TEST_F(SlaveFixture, AnFdlStatusRequestIsAnsweredAsASlaveAndLeavesTheExchangeAlone)
{
    start();
    ASSERT_EQ(slave.state(), DpSlave::State::DataExchange);
    exchange(Hex("A1 A2"));
    // From the master that holds it, and from another one doing its GAP update.
    for (std::uint8_t from : {kMaster, std::uint8_t(9)}) {
        const auto a = ask(fdl::MakeFdlStatusRequest(kSlave, from));
        ASSERT_TRUE(a);
        EXPECT_EQ(a->kind, fdl::Kind::Sd1);
        EXPECT_EQ(a->da, from);
        EXPECT_EQ(a->sa, kSlave);
        EXPECT_EQ(a->fc, fdl::fc::kSlaveStation | fdl::fc::kOk);
        EXPECT_EQ(slave.state(), DpSlave::State::DataExchange);
    }
    // The exchange goes on where it was: new outputs, not a repeated answer.
    EXPECT_EQ(Vec(exchange(Hex("B1 B2"))->payload()), Hex("B1 B2"));
}

TEST_F(SlaveFixture, FaultsShowInTheDiagnosis)
{
    struct Case {
        const char* what;
        std::uint8_t status;
        std::uint16_t ident;
        std::vector<std::uint8_t> cfg;
        std::vector<std::uint8_t> diag;  // octets 1 to 4
    };
    const Case cases[] = {
        // Prm_Fault + not ready; parameters still wanted
        {"wrong Ident_Number", 0x88, 0x1234, Hex("31"), Hex("42 05 00 FF")},
        // Not_Supported for a Sync_Req
        {"sync asked for", 0xA8, 0x2079, Hex("31"), Hex("12 05 00 FF")},
        // Cfg_Fault, back to Wait_Prm (Prm_Req) with WD_On from the accepted Set_Prm
        {"configuration not accepted", 0x88, 0x2079, Hex("13 23"), Hex("06 0D 00 02")},
    };
    for (const Case& c : cases) {
        DpSlave fresh(slave.settings());
        slave = fresh;
        ask(dp::SetPrmRequest(kSlave, kMaster, count.next(), prm(c.status, c.ident)));
        ask(dp::ChkCfgRequest(kSlave, kMaster, count.next(), c.cfg));
        EXPECT_EQ(slave.state(), DpSlave::State::WaitPrm) << c.what;
        std::vector<std::uint8_t> d = diagBytes();
        d.resize(4);
        EXPECT_EQ(d, c.diag) << c.what;
        // No data exchange for a slave that is not in it: SAP not activated.
        EXPECT_EQ(exchange(Hex("00 00"))->function(), fdl::fc::kNoService) << c.what;
    }
}

TEST_F(SlaveFixture, AnotherMasterFindsItLocked)
{
    start();
    dp::FrameCount other;  // master 9 counts its own frames
    ask(dp::SetPrmRequest(kSlave, 9, other.next(), prm()));
    EXPECT_EQ(slave.masterAddress(), kMaster);
    const auto seen = ask(dp::SlaveDiagRequest(kSlave, 9, other.next()));
    ASSERT_TRUE(seen && seen->length == 6);
    EXPECT_EQ(seen->payload()[0] & dp::diag::kMasterLock, dp::diag::kMasterLock);
    EXPECT_EQ(diagBytes()[0] & dp::diag::kMasterLock, 0);
}

TEST_F(SlaveFixture, WatchdogExpiresWhenTheMasterFallsSilent)
{
    start();
    exchange(Hex("11 22"));
    now = Millis(2000);
    exchange(Hex("33 44"));  // restarts the 2.56 s
    slave.onTime(Millis(4559));
    EXPECT_EQ(slave.state(), DpSlave::State::DataExchange);
    EXPECT_EQ(slave.nextDeadline(), Millis(4560));
    slave.onTime(Millis(4560));
    EXPECT_EQ(slave.state(), DpSlave::State::WaitPrm);
    EXPECT_EQ(slave.watchdogExpiries(), 1);
    EXPECT_EQ(slave.masterAddress(), dp::diag::kNoMaster);
    EXPECT_EQ(Vec(slave.inputs()), Hex("00 00"));  // outputs and echo dropped to 0
    EXPECT_FALSE(slave.nextDeadline());
}

TEST_F(SlaveFixture, ARepeatedRequestGetsTheSameAnswerWithoutRunningTwice)
{
    start();
    exchange(Hex("01 01"));
    const std::uint8_t fcb = count.next();
    const auto first = ask(dp::DataExchangeRequest(kSlave, kMaster, fcb, Hex("02 02")));
    // The master did not hear it and repeats with the same FCB, as it must; the slave
    // answers again and does not take the (here different) outputs a second time.
    const auto again = ask(dp::DataExchangeRequest(kSlave, kMaster, fcb, Hex("03 03")));
    EXPECT_EQ(Vec(again->payload()), Vec(first->payload()));
    EXPECT_EQ(Vec(slave.outputs()), Hex("02 02"));
    EXPECT_EQ(Vec(exchange(Hex("04 04"))->payload()), Hex("04 04"));
}

TEST_F(SlaveFixture, ExtendedDiagnosisOnRequest)
{
    start();
    diag();
    EXPECT_EQ(exchange(Hex("00 00"))->fc, fdl::fc::kDataLow);
    slave.setExtDiag(Hex("03 81 01"));
    EXPECT_EQ(exchange(Hex("00 00"))->fc, fdl::fc::kDataHigh);  // diagnosis waiting
    EXPECT_EQ(diagBytes(), Hex("08 0C 00 02 20 79 03 81 01"));
    EXPECT_EQ(exchange(Hex("00 00"))->fc, fdl::fc::kDataLow);
}

TEST_F(SlaveFixture, ClassTwoConnectionReadsRecordsAndRefusesBadOnes)
{
    const auto init = dpv1::InitiateRequest(dpv1::InitiateFields{500});
    const auto a = ask(fdl::MakeSapTelegram(kSlave, kMaster, count.next(), dp::kSapMsac2Initiate, dp::kSapMsac2Master,
                                            init.span()));
    ASSERT_TRUE(a && a->hasSsap);
    const std::uint8_t sap = a->ssap;
    EXPECT_EQ(sap, dp::kSapMsac2Highest);
    EXPECT_EQ(dpv1::ParseMessage(a->payload(), true).kind, dpv1::Message::Kind::Initiate);
    // The only connection is taken: a second initiate is refused.
    const auto busy = ask(fdl::MakeSapTelegram(kSlave, 3, 0x6D, dp::kSapMsac2Initiate, dp::kSapMsac2Master, init.span()));
    EXPECT_EQ(Vec(busy->payload()), Hex("D7 80 C3 00"));

    const auto request = [&](const dpv1::Pdu& pdu) {
        const auto r = ask(fdl::MakeSapTelegram(kSlave, kMaster, count.next(), sap, dp::kSapMsac2Master, pdu.span()));
        return r ? Vec(r->payload()) : std::vector<std::uint8_t>{};
    };
    EXPECT_EQ(request(dpv1::ReadRequest(0, 0, 1)), Hex("5E 00 00 01 2A"));
    EXPECT_EQ(request(dpv1::ReadRequest(0, 0, 200)), Hex("5E 00 00 04 2A 00 20 79"));  // as long as the record
    EXPECT_EQ(request(dpv1::ReadRequest(0, 9, 1)), Hex("DE 80 B0 00"));   // invalid index
    EXPECT_EQ(request(dpv1::ReadRequest(7, 0, 1)), Hex("DE 80 B2 00"));   // invalid slot
    EXPECT_EQ(request(dpv1::TransportRequest(1, 1, Hex("AA BB"))), Hex("51 01 01 02 AA BB"));
    EXPECT_EQ(request(dpv1::ReadRequest(1, 1, 8)), Hex("5E 01 01 02 AA BB"));
    request(dpv1::AbortRequest(0, 0));
    EXPECT_EQ(slave.openC2Connections(), 0);
    EXPECT_EQ(request(dpv1::ReadRequest(0, 0, 1)), Hex(""));  // the SAP is closed: SD1 "no service"
}
