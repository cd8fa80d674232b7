// The DP state machine of a slave, through the driver on the simulated bus with
// hand-driven time: open with a GSD module, data exchange both ways, faults and their
// diagnosis, close, module change, a slave that is gone, and the watchdog; and the
// machine alone on a line: the order of its steps, and a slave that falls silent.
#include "profibus/tests/driver_fixture.h"

#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "common/testing/test_bytes.h"
#include "profibus/core/dp_slave.h"
#include "profibus/core/slave_machine.h"

using namespace tolvik;
using namespace tolvik::test;
using bb::test::Hex;
using bb::test::Vec;

using DriverOpen = DriverFixture;
using DriverFaults = DriverFixture;

TEST_F(DriverOpen, ParameterizesThenExchangesDataBothWays)
{
    init();
    bus.setTracing(true);
    const std::uint16_t job = open("8 Byte In, 8 Byte Out");
    EXPECT_EQ(driver.DPOpenSlave(1, toolRecord(Hex("37")), 0), DP_SLAVE_OPEN);
    runFor(0);

    // The message the tool waits for, then the result it fetches.
    const auto n = notices();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].window, 0x1234u);
    EXPECT_EQ(n[0].message, kWmDp);
    EXPECT_EQ(n[0].wParam, 1u);
    EXPECT_EQ(n[0].lParam, job);
    const TDPAsyncResult r = result();
    EXPECT_EQ(r.jobType, TDPAsyncResult::kJobOpen);
    EXPECT_EQ(r.jobId, job);
    EXPECT_EQ(r.result, DP_NO_ERROR);

    // Slave_Diag, Set_Prm, Chk_Cfg, Slave_Diag, Data_Exchange: the DSAPs in order.
    std::vector<int> dsaps;
    for (const auto& t : bus.trace()) {
        const fdl::ParseResult p = fdl::Parse(t);
        if (p.status == fdl::ParseStatus::Ok && p.telegram.kind != fdl::Kind::ShortAck && p.telegram.isRequest())
            dsaps.push_back(p.telegram.hasDsap ? p.telegram.dsap : -1);
    }
    ASSERT_GE(dsaps.size(), 5u);
    EXPECT_EQ(std::vector<int>(dsaps.begin(), dsaps.begin() + 5), (std::vector<int>{60, 61, 62, 60, -1}));
    // The Set_Prm carries the tool's values and the Ident_Number the slave reported.
    EXPECT_EQ(Vec(fdl::Parse(bus.trace()[2]).telegram.payload()), Hex("88 10 10 37 20 79 00"));

    TDPSlave rec = read();
    EXPECT_EQ(rec.inputLength, 8);
    EXPECT_EQ(rec.outputLength, 8);
    EXPECT_EQ(rec.dataExchange, 1u);
    EXPECT_EQ(rec.slaveAnswers, 1u);
    EXPECT_EQ(Vec(rec.diag), Hex("00 0C 00 00 20 79"));
    EXPECT_EQ(rec.identNumber, 0x2079);

    // Outputs: written into the record, taken over, sent cyclically, echoed back.
    const auto out = Hex("01 02 03 04 05 06 07 08");
    std::copy(out.begin(), out.end(), rec.outputs.begin());
    EXPECT_EQ(driver.DPWriteSlaveData(1, rec), DP_NO_ERROR);
    runFor(20);
    EXPECT_EQ(Vec(slave.outputs()), out);
    EXPECT_EQ(Vec(read().inputBytes()), out);

    // Inputs the slave sets itself.
    slave.setEcho(false);
    slave.setInputs(Hex("F1 F2 F3 F4 F5 F6 F7 F8"));
    runFor(20);
    EXPECT_EQ(Vec(read().inputBytes()), Hex("F1 F2 F3 F4 F5 F6 F7 F8"));
    EXPECT_EQ(driver.repeats(), 0);
}

TEST_F(DriverOpen, WriteWithAnotherOutputLengthIsRefused)
{
    init();
    open("4 Byte In, 4 Byte Out");
    runFor(0);
    TDPSlave rec = read();
    rec.outputLength = 8;
    rec.outputs.fill(0x55);
    EXPECT_EQ(driver.DPWriteSlaveData(1, rec), DP_BAD_LENGTH);
    runFor(20);
    EXPECT_EQ(Vec(slave.outputs()), Hex("00 00 00 00"));
}

TEST_F(DriverOpen, EmptyConfigurationTakesTheSlavesOwn)
{
    init();
    const std::uint32_t r = driver.DPOpenSlave(1, toolRecord({}), 0);
    ASSERT_EQ(DpCode(r), DP_INCOMPLETE);
    runFor(0);
    EXPECT_EQ(result().result, DP_NO_ERROR);
    const TDPSlave rec = read();
    EXPECT_EQ(Vec(rec.configuration()), Hex("30"));  // the first module, as Get_Cfg reports it
    EXPECT_EQ(rec.inputLength, 1);
}

TEST_F(DriverFaults, OpenFailuresGiveTheirCodeAndDiagnosis)
{
    struct Case {
        const char* what;
        std::vector<std::uint8_t> cfg;
        std::uint16_t ident;
        std::uint8_t code;
        std::uint8_t status1;  // Station_Status_1 in the job's record
    };
    const Case cases[] = {
        {"configuration the slave does not have", Hex("13 23"), 0, DP_CFG_ERROR, 0x06},
        {"wrong Ident_Number", Hex("31"), 0x1234, DP_PRM_ERROR, 0x42},
    };
    init();
    for (const Case& c : cases) {
        TDPSlave rec = toolRecord(c.cfg);
        rec.identNumber = c.ident;
        ASSERT_EQ(DpCode(driver.DPOpenSlave(1, rec, 0)), DP_INCOMPLETE);
        runFor(10);
        const TDPAsyncResult r = result();
        EXPECT_EQ(r.result, c.code) << c.what;
        EXPECT_EQ(DpErrorName(r.result), c.code == DP_CFG_ERROR ? "DP_CFG_ERROR" : "DP_PRM_ERROR");
        const auto data = DecodeTDPSlave(r.jobData);
        ASSERT_TRUE(data);
        EXPECT_EQ(data->diag[0], c.status1) << c.what;
        EXPECT_EQ(slave.state(), DpSlave::State::WaitPrm) << c.what;
        // A failed open leaves the slave closed: no polling, and it can be opened again.
        TDPSlave polled;
        EXPECT_EQ(driver.DPReadSlaveData(1, polled, 1), DP_SLAVE_NOT_OPEN) << c.what;
    }
}

TEST_F(DriverFaults, SlaveThatNeverAnswersIsNotFound)
{
    init();
    bus.setPlugged(1, false);
    open("1 Byte In, 1 Byte Out");
    runFor(5);
    TDPAsyncResult r;
    EXPECT_EQ(driver.DPGetAsyncResult(r), DP_NORESULT);  // still waiting for the slot time
    runFor(100);
    EXPECT_EQ(result().result, DP_SLAVE_NOT_FOUND);
    EXPECT_EQ(driver.telegramsSent(), 2);  // Slave_Diag and its one repeat
}

TEST_F(DriverFaults, ExtendedDiagnosisOnRequestSetsNewDiagnosis)
{
    init();
    open("1 Byte In, 1 Byte Out");
    runFor(0);
    read();  // clears the new-diagnosis flag of the start-up
    slave.setExtDiag(Hex("03 81 01"));
    runFor(30);
    TDPSlave rec;
    ASSERT_EQ(driver.DPReadSlaveData(1, rec, 1), DP_NO_ERROR);
    EXPECT_EQ(rec.newDiag, 1);
    EXPECT_EQ(rec.diag[0], dp::diag::kExtDiag);
    EXPECT_EQ(Vec(rec.extDiagBytes()), Hex("03 81 01"));
    ASSERT_EQ(driver.DPReadSlaveData(1, rec, 1), DP_NO_ERROR);
    EXPECT_EQ(rec.newDiag, 0) << "cleared by the read that asked for it";
    EXPECT_EQ(rec.dataExchange, 1u);
}

TEST_F(DriverOpen, CloseReleasesTheSlave)
{
    init();
    open("1 Byte In, 1 Byte Out");
    runFor(0);
    result();
    const std::uint32_t c = driver.DPCloseSlave(1);
    ASSERT_EQ(DpCode(c), DP_INCOMPLETE);
    EXPECT_EQ(driver.DPCloseSlave(1), DP_SLAVE_NOT_OPEN) << "a close is already queued";
    runFor(0);
    const TDPAsyncResult r = result();
    EXPECT_EQ(r.jobType, TDPAsyncResult::kJobClose);
    EXPECT_EQ(r.jobId, DpJobId(c));
    EXPECT_EQ(r.result, DP_NO_ERROR);
    EXPECT_EQ(slave.state(), DpSlave::State::WaitPrm);
    EXPECT_EQ(slave.masterAddress(), dp::diag::kNoMaster);  // unlocked
    TDPSlave rec;
    EXPECT_EQ(driver.DPReadSlaveData(1, rec, 1), DP_SLAVE_NOT_OPEN);
    const int sent = driver.telegramsSent();
    runFor(1000);
    EXPECT_EQ(driver.telegramsSent(), sent) << "nothing more on the bus";
}

TEST_F(DriverOpen, ModuleChangeClosesExitsAndOpensWithTheNewConfiguration)
{
    init();
    open("8 Byte In, 8 Byte Out");
    runFor(0);
    result();
    // The tool's change of module: close, exit, the dialog, start-up, open.
    ASSERT_EQ(DpCode(driver.DPCloseSlave(1)), DP_INCOMPLETE);
    EXPECT_EQ(driver.DPExit(), DP_NO_ERROR);
    EXPECT_FALSE(driver.running());
    init();
    open("32 Byte In, 32 Byte Out");
    runFor(0);
    EXPECT_EQ(result().result, DP_NO_ERROR);
    const TDPSlave rec = read();
    EXPECT_EQ(rec.inputLength, 32);
    EXPECT_EQ(rec.outputLength, 32);
    EXPECT_EQ(slave.outputs().size(), 32u);
}

TEST_F(DriverOpen, WatchdogExpiresWhenTheMasterStops)
{
    init();
    open("1 Byte In, 1 Byte Out");
    runFor(0);
    result();
    TDPSlave rec = read();
    rec.outputs[0] = 0x5A;
    driver.DPWriteSlaveData(1, rec);
    runFor(100);
    EXPECT_EQ(Vec(slave.outputs()), Hex("5A"));
    driver.DPExit();  // the master stops without releasing the slave
    const Millis stopped = now;
    runUntil(stopped + Millis(2500));
    EXPECT_EQ(slave.state(), DpSlave::State::DataExchange);
    runUntil(stopped + Millis(2570));
    EXPECT_EQ(slave.state(), DpSlave::State::WaitPrm);
    EXPECT_EQ(slave.watchdogExpiries(), 1);
    EXPECT_EQ(Vec(slave.outputs()), Hex("00")) << "outputs to their safe state";
}

TEST_F(DriverOpen, SlaveThatWasGoneIsParameterizedAgain)
{
    init();
    open("1 Byte In, 1 Byte Out");
    runFor(0);
    result();
    TDPSlave rec = read();
    rec.outputs[0] = 0x77;
    driver.DPWriteSlaveData(1, rec);
    runFor(20);
    bus.setPlugged(1, false);
    runFor(3000);  // longer than the watchdog: the slave has dropped its parameters
    EXPECT_EQ(slave.state(), DpSlave::State::WaitPrm);
    rec = read();
    EXPECT_EQ(rec.slaveAnswers, 0u);
    EXPECT_EQ(rec.dataExchange, 0u);
    EXPECT_EQ(rec.diag[0], dp::diag::kStationNonExistent);
    bus.setPlugged(1, true);
    runFor(500);
    rec = read();
    EXPECT_EQ(rec.dataExchange, 1u);
    EXPECT_EQ(Vec(slave.outputs()), Hex("77")) << "the last outputs go out again";
    TDPAsyncResult none;
    EXPECT_EQ(driver.DPGetAsyncResult(none), DP_NORESULT) << "no job result for a restart";
}

namespace {

// The machine alone on a link whose line reaches DP slave models at once: each
// request's answer (or silence) is handed back to the machine by hand.
struct MachineOnALine : ::testing::Test, FdlBackend {
    std::map<std::uint8_t, DpSlave> slaves;
    std::vector<fdl::Telegram> requests;
    std::optional<fdl::Frame> answer;
    FdlLink link{*this, DriverTiming{}};
    SlaveMachine machine{link, DriverTiming{}};
    Millis now{0};

    bool openBackend(const DriverParameters&) override { return true; }
    void closeBackend() override {}
    bool sendFrame(bb::ByteSpan frame) override
    {
        const fdl::ParseResult p = fdl::Parse(frame);
        requests.push_back(p.telegram);
        const auto it = slaves.find(p.telegram.da);
        if (it != slaves.end())
            if (const std::optional<fdl::Telegram> a = it->second.onRequest(p.telegram, now))
                answer = fdl::Encode(*a);
        return true;
    }
    void addSlave(std::uint8_t address)
    {
        SlaveSettings s;
        s.address = address;
        slaves.emplace(address, DpSlave(s));
    }
    // Runs one step of `which`, and its answer or its silence; false when none was due.
    bool step(SlaveMachine::Steps which)
    {
        if (!machine.startStep(which, now))
            return false;
        std::optional<FdlLink::Outcome> o;
        if (answer) {
            const fdl::Frame a = *std::exchange(answer, std::nullopt);
            o = link.onReceive(a.span(), now);
        }
        for (int i = 0; !o && i < 10; ++i) {
            now = *link.nextDeadline();
            o = link.onTime(now);
        }
        EXPECT_TRUE(o);
        EXPECT_EQ(o->asker, FdlLink::Asker::Slave);
        machine.onAnswer(o->station, o->answer, now);
        return true;
    }
};

}  // namespace

TEST_F(MachineOnALine, SettingUpAndReleasingGoFirstAndTheCyclicExchangeComesLast)
{
    addSlave(1);
    addSlave(2);
    machine.open(1, toolRecord(Hex("31")), 7, now);
    for (int i = 0; i < 10 && step(SlaveMachine::Steps::SetUpAndRelease); ++i) {
    }
    const std::optional<SlaveJobEnded> opened = machine.takeJobEnded();
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->id, 7);
    EXPECT_EQ(opened->code, DP_NO_ERROR);
    // Slave 1 exchanges data now: that is no set-up step.
    EXPECT_FALSE(machine.startStep(SlaveMachine::Steps::SetUpAndRelease, now));
    machine.open(2, toolRecord(Hex("31")), 8, now);
    ASSERT_TRUE(step(SlaveMachine::Steps::SetUpAndRelease));
    EXPECT_EQ(requests.back().da, 2) << "slave 2's Slave_Diag before slave 1's exchange";
    ASSERT_TRUE(step(SlaveMachine::Steps::SetUpAndRelease));
    EXPECT_EQ(requests.back().da, 2) << "its set-up goes on";
    // Any step: the first slave due, the one exchanging data included.
    ASSERT_TRUE(step(SlaveMachine::Steps::Any));
    EXPECT_EQ(requests.back().da, 1);
    EXPECT_FALSE(requests.back().hasDsap) << "Data_Exchange has no SAP";
    // A close asked for goes before the exchange too.
    ASSERT_TRUE(machine.closable(1));
    machine.close(1, 9, now);
    EXPECT_FALSE(machine.closable(1));
    ASSERT_TRUE(step(SlaveMachine::Steps::SetUpAndRelease));
    EXPECT_EQ(requests.back().da, 1);
    EXPECT_EQ(requests.back().dsap, dp::kSapSetPrm) << "Set_Prm with Unlock_Req";
    EXPECT_EQ(requests.back().payload()[0] & dp::prm::kUnlockReq, dp::prm::kUnlockReq);
    const std::optional<SlaveJobEnded> closed = machine.takeJobEnded();
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->id, 9);
    EXPECT_EQ(closed->code, DP_NO_ERROR);
    TDPSlave rec;
    EXPECT_EQ(machine.read(1, rec, false), DP_SLAVE_NOT_OPEN);
}

TEST_F(MachineOnALine, ASlaveThatFallsSilentIsParameterizedAgainAfterThePauseWithAFreshFrameCount)
{
    addSlave(1);
    machine.open(1, toolRecord(Hex("31")), 1, now);
    for (int i = 0; i < 10 && step(SlaveMachine::Steps::SetUpAndRelease); ++i) {
    }
    ASSERT_TRUE(machine.takeJobEnded());
    ASSERT_TRUE(step(SlaveMachine::Steps::Any));  // one data exchange
    slaves.erase(1);
    // The next cycle: no answer, nor to the repeat.
    now = *machine.nextDue();
    const Millis silent = now;
    ASSERT_TRUE(step(SlaveMachine::Steps::Any));
    TDPSlave rec;
    ASSERT_EQ(machine.read(1, rec, true), DP_NO_ERROR);
    EXPECT_EQ(rec.slaveAnswers, 0u);
    EXPECT_EQ(rec.dataExchange, 0u);
    EXPECT_EQ(rec.newDiag, 1u);
    EXPECT_EQ(rec.diag[0], dp::diag::kStationNonExistent);
    EXPECT_FALSE(machine.takeJobEnded()) << "no job for a slave lost while open";
    // The pause before it is asked again, from the end of the last try.
    const Millis due = now + Millis(DriverTiming{}.restartMs);
    EXPECT_GT(now, silent);
    EXPECT_EQ(machine.nextDue(), due);
    EXPECT_FALSE(machine.startStep(SlaveMachine::Steps::Any, due - Millis(1)));
    now = due;
    ASSERT_TRUE(machine.startStep(SlaveMachine::Steps::SetUpAndRelease, now));
    EXPECT_EQ(requests.back().dsap, dp::kSapSlaveDiag);
    EXPECT_FALSE(requests.back().fc & fdl::fc::kFcv) << "a fresh frame count: FCV off";
}
