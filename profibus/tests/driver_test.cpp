// The driver's call contract against the simulated slave, with hand-driven time:
// start-up codes, open with a GSD module, data exchange both ways, faults and their
// diagnosis, close, module change, a slave that is gone, and the watchdog.
#include "profibus/tests/driver_fixture.h"

#include <map>

#include "common/testing/test_bytes.h"

using namespace tolvik;
using namespace tolvik::test;
using bb::test::Hex;
using bb::test::Vec;

using DriverCalls = DriverFixture;
using DriverOpen = DriverFixture;
using DriverFaults = DriverFixture;

TEST_F(DriverCalls, StartUpCodesInEveryOrder)
{
    TDPSlave rec = toolRecord(Hex("31"));
    TDPAsyncResult res;
    EXPECT_EQ(driver.DPOpenSlave(1, rec, 0), DP_NOT_OPEN);
    EXPECT_EQ(driver.DPSetUserMsg(0, 0, kWmDp, 5), DP_NOT_OPEN);
    EXPECT_EQ(driver.DPExit(), DP_NO_ERROR);  // also when not running
    EXPECT_EQ(driver.DPInit("fdlxx", kToolParameters), DP_FDL_LOAD_FAILED);
    EXPECT_EQ(driver.DPInit("fdlrs", "COM1"), DP_OPEN_FAILED);
    EXPECT_EQ(driver.DPInit("fdlrs", "COM1,SA1,GG"), DP_OPEN_FAILED);
    bus.setAdapterPresent(false);
    EXPECT_EQ(driver.DPInit("fdlrs", kToolParameters), DP_CONVERTER_FAILED);
    bus.setAdapterPresent(true);
    // A port text of any length is taken: there is no fixed buffer to overrun.
    EXPECT_EQ(driver.DPInit("fdlrs", "/dev/serial/by-id/usb-RS485_Adapter-if00-port0,SA1,01"), DP_NO_ERROR);
    EXPECT_EQ(driver.parameters().port, "/dev/serial/by-id/usb-RS485_Adapter-if00-port0");
    EXPECT_EQ(driver.DPInit("fdlrs", kToolParameters), DP_CALLED_TWICE);
    EXPECT_EQ(driver.DPOpenSlave(1, rec, 0), DP_NO_THREAD_ENABLED);
    EXPECT_EQ(driver.DPEnableCommThread(1), DP_NO_ERROR);
    EXPECT_EQ(driver.DPEnableCommThread(1), DP_THREAD_ENABLED);
    EXPECT_EQ(driver.DPOpenSlave(127, rec, 0), DP_ILL_ADDRESS);
    EXPECT_EQ(driver.DPOpenSlave(0, rec, 0), DP_ILL_ADDRESS);  // the master's own address
    EXPECT_EQ(driver.DPGetAsyncResult(res), DP_NORESULT);
    EXPECT_EQ(driver.DPCloseSlave(1), DP_SLAVE_NOT_OPEN);
    EXPECT_EQ(driver.DPReadSlaveData(1, rec, 1), DP_SLAVE_NOT_OPEN);
    // Configurations no slave can take are refused before anything goes on the bus.
    EXPECT_EQ(driver.DPOpenSlave(1, toolRecord(Hex("C0 7F 7F C0 7F 7F")), 0), DP_ILLEGAL_CONFIG);
    TDPSlave prm = rec;
    prm.userPrmCount = 240;
    EXPECT_EQ(driver.DPOpenSlave(1, prm, 0), DP_BAD_LENGTH);
    EXPECT_EQ(driver.telegramsSent(), 0);
}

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

TEST_F(DriverFaults, LostAnswerIsAskedForAgainWithTheSameFrameCount)
{
    init();
    open("2 Byte In, 2 Byte Out");
    runFor(0);
    result();
    TDPSlave rec = read();
    rec.outputs[0] = 0x11;
    rec.outputs[1] = 0x22;
    driver.DPWriteSlaveData(1, rec);
    bus.setTracing(true);
    bus.loseAnswers(1);
    runFor(25);
    const auto& t = bus.trace();
    ASSERT_GE(t.size(), 3u);
    EXPECT_EQ(t[0], t[1]) << "the repeat is the same telegram, FCB unchanged";
    EXPECT_EQ(driver.repeats(), 1);
    EXPECT_EQ(Vec(read().inputBytes()), Hex("11 22"));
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

TEST_F(DriverFaults, GarbledAnswersAreCountedOncePerRequestAndSilenceIsNot)
{
    // An answer of slave 1 to the master as the line would carry it.
    const fdl::Frame good = fdl::Encode(fdl::MakeTelegram(0, 1, fdl::fc::kDataLow, Hex("2A")));
    const bb::Bytes answer(good.span().begin(), good.span().end());
    bb::Bytes badSum = answer;
    badSum[badSum.size() - 2] ^= 0xFF;
    bb::Bytes badEnd = answer;
    badEnd.back() = 0x17;
    bb::Bytes noiseThenCut = Hex("FF 00");
    noiseThenCut.insert(noiseThenCut.end(), answer.begin(), answer.begin() + 4);
    struct Case {
        const char* name;
        bb::Bytes bytes;
        int bad;
    };
    const std::vector<Case> cases{
        {"noise", Hex("55 AA 13 37 00"), 1},
        {"bad check sum", badSum, 1},
        {"bad end delimiter", badEnd, 1},
        {"cut short", bb::Bytes(answer.begin(), answer.begin() + 5), 1},
        {"noise then the answer cut short", noiseThenCut, 1},
        {"silence", {}, 0},
    };
    init();
    open("1 Byte In, 1 Byte Out");
    runFor(50);
    result();
    ASSERT_EQ(read().dataExchange, 1u);
    EXPECT_EQ(driver.badTelegrams(), 0) << "good answers are not counted";
    bus.setPlugged(1, false);
    for (const Case& c : cases) {
        for (int i = 0; i < 100 && !driver.awaitingAnswer(); ++i)
            runFor(1);
        ASSERT_TRUE(driver.awaitingAnswer()) << c.name;
        const int before = driver.badTelegrams();
        driver.onReceive(c.bytes, now);
        // The slot time passes: this try has ended, the next one is out or not yet.
        runFor(DriverTiming{}.slotTimeMs);
        EXPECT_EQ(driver.badTelegrams() - before, c.bad) << c.name;
    }
    EXPECT_EQ(read().slaveAnswers, 0u);
}

TEST(DriverGap, AsksEveryOtherAddressOnceAtItsIntervalWhileTheExchangeGoesOn)
{
    const std::vector<std::string> gsd = sampleGsd();
    SimulatedBus bus;
    for (std::uint8_t address : {1, 3}) {
        SlaveSettings s;
        s.address = address;
        s.configurations = {ReadGsdConfig(gsd, "4 Byte In, 4 Byte Out").cfg};
        bus.addSlave(s);
    }
    DriverTiming timing;
    timing.gapUpdateMs = 50;
    timing.highestStationAddress = 4;
    DpDriver driver(bus, timing);
    ASSERT_EQ(driver.DPInit("fdlrs", kToolParameters), DP_NO_ERROR);
    ASSERT_EQ(driver.DPEnableCommThread(1), DP_NO_ERROR);
    ASSERT_EQ(DpCode(driver.DPOpenSlave(1, toolRecord(ReadGsdConfig(gsd, "4 Byte In, 4 Byte Out").cfg), 0)),
              DP_INCOMPLETE);
    bus.setTracing(true);
    Millis now{0};
    const auto runUntil = [&](Millis to) {
        for (int guard = 0; guard < 1000000; ++guard) {
            const std::optional<Millis> next = bus.nextDeadline(driver);
            if (!next || *next > to)
                break;
            now = std::max(now, *next);
            bus.run(driver, now);
        }
        now = to;
        bus.run(driver, now);
    };
    runUntil(Millis(1000));

    // One request each 50 ms: addresses 1 to 4 in turn, never the master's own 0,
    // nothing above the highest station address, and none repeated.
    EXPECT_GE(driver.gapRequests(), 18);
    EXPECT_LE(driver.gapRequests(), 20);
    std::map<int, int> asked;
    for (const auto& t : bus.trace()) {
        const fdl::ParseResult p = fdl::Parse(t);
        if (p.status == fdl::ParseStatus::Ok && p.telegram.kind == fdl::Kind::Sd1 && p.telegram.isRequest() &&
            p.telegram.function() == fdl::fc::kFdlStatus)
            ++asked[p.telegram.da];
    }
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked.begin()->first, 1);
    EXPECT_EQ(asked.rbegin()->first, 4);
    EXPECT_EQ(driver.repeats(), 0);
    EXPECT_EQ(driver.gapStation(0), GapStation::Unknown);
    EXPECT_EQ(driver.gapStation(1), GapStation::Slave);
    EXPECT_EQ(driver.gapStation(2), GapStation::Absent);
    EXPECT_EQ(driver.gapStation(3), GapStation::Slave);
    EXPECT_EQ(driver.gapStation(4), GapStation::Absent);

    // The slave in data exchange was asked too and exchanges on.
    TDPSlave rec;
    ASSERT_EQ(driver.DPReadSlaveData(1, rec, 1), DP_NO_ERROR);
    EXPECT_EQ(rec.dataExchange, 1u);
    const auto out = Hex("0A 0B 0C 0D");
    std::copy(out.begin(), out.end(), rec.outputs.begin());
    ASSERT_EQ(driver.DPWriteSlaveData(1, rec), DP_NO_ERROR);
    runUntil(now + Millis(30));
    ASSERT_EQ(driver.DPReadSlaveData(1, rec, 1), DP_NO_ERROR);
    EXPECT_EQ(Vec(rec.inputBytes()), out);
}

// Stations that answer only FDL status requests, each with the type it was given.
struct StatusStations : FdlBackend {
    std::map<std::uint8_t, std::uint8_t> types;  // address -> FC of the answer
    std::optional<fdl::Frame> answer;
    std::vector<fdl::Telegram> requests;
    bool openBackend(const DriverParameters&) override { return true; }
    void closeBackend() override {}
    bool sendFrame(bb::ByteSpan frame) override
    {
        const fdl::ParseResult p = fdl::Parse(frame);
        if (p.status != fdl::ParseStatus::Ok)
            return true;
        requests.push_back(p.telegram);
        const auto it = types.find(p.telegram.da);
        if (it != types.end() && p.telegram.function() == fdl::fc::kFdlStatus)
            answer = fdl::Encode(fdl::MakeTelegram(p.telegram.sa, p.telegram.da, it->second));
        return true;
    }
};

TEST(DriverGap, KeepsTheStationTypeEachAnswerGivesAndSendsMastersNothingElse)
{
    StatusStations stations;
    stations.types = {{1, fdl::fc::kSlaveStation}, {2, fdl::fc::kMasterNotReady},
                      {3, fdl::fc::kMasterReady}, {4, fdl::fc::kMasterInRing}};
    DriverTiming timing;
    timing.gapUpdateMs = 10;
    timing.highestStationAddress = 5;
    DpDriver driver(stations, timing);
    ASSERT_EQ(driver.DPInit("fdlrs", kToolParameters), DP_NO_ERROR);
    ASSERT_EQ(driver.DPEnableCommThread(1), DP_NO_ERROR);
    Millis now{0};
    for (int guard = 0; guard < 10000 && now < Millis(200); ++guard) {
        const std::optional<Millis> next = driver.nextDeadline();
        ASSERT_TRUE(next);
        now = std::max(now, *next);
        driver.onTime(now);
        if (stations.answer) {
            const fdl::Frame a = *stations.answer;
            stations.answer.reset();
            driver.onReceive(a.span(), now);
        }
    }
    EXPECT_EQ(driver.gapStation(1), GapStation::Slave);
    EXPECT_EQ(driver.gapStation(2), GapStation::MasterNotReady);
    EXPECT_EQ(driver.gapStation(3), GapStation::MasterReady);
    EXPECT_EQ(driver.gapStation(4), GapStation::MasterInRing);
    EXPECT_EQ(driver.gapStation(5), GapStation::Absent);
    // A master ready for the ring is not admitted: it gets status requests, no token.
    ASSERT_FALSE(stations.requests.empty());
    for (const fdl::Telegram& t : stations.requests) {
        EXPECT_EQ(t.kind, fdl::Kind::Sd1);
        EXPECT_EQ(t.function(), fdl::fc::kFdlStatus);
    }
}

TEST_F(DriverFaults, ALostLinkEndsTheJobsAndRefusesTheBusUntilANewStart)
{
    init();
    open("1 Byte In, 1 Byte Out");
    runFor(50);
    result();
    std::uint32_t ref = 0;
    ASSERT_EQ(driver.DPECreateConnection(ref), DP_NO_ERROR);
    ASSERT_EQ(driver.DPESendRequest(MakeInitiateRequest(ref, 1)), DP_NO_ERROR);
    const std::uint16_t close = DpJobId(driver.DPCloseSlave(1));
    notices();
    driver.onLinkLost();
    // The close and the DPV1 request end, and say so.
    EXPECT_EQ(notices().size(), 2u);
    const TDPAsyncResult r = result();
    EXPECT_EQ(r.jobType, TDPAsyncResult::kJobClose);
    EXPECT_EQ(r.jobId, close);
    EXPECT_EQ(r.result, DP_CONVERTER_FAILED);
    TDPEResult e;
    ASSERT_EQ(driver.DPEReadResult(e), DP_NO_ERROR);
    EXPECT_EQ(e.type, kDpeAbortInd);
    // Nothing more goes on the link, and the calls that need it say why.
    const int sent = driver.telegramsSent();
    EXPECT_FALSE(driver.nextDeadline());
    runFor(500);
    EXPECT_EQ(driver.telegramsSent(), sent);
    TDPSlave rec;
    EXPECT_EQ(driver.DPReadSlaveData(1, rec, 1), DP_CONVERTER_FAILED);
    EXPECT_EQ(driver.DPWriteSlaveData(1, rec), DP_CONVERTER_FAILED);
    EXPECT_EQ(driver.DPOpenSlave(2, rec, 0), DP_CONVERTER_FAILED);
    EXPECT_EQ(driver.DPESendRequest(MakeAbortRequest(ref)), DP_CONVERTER_FAILED);
    // A new start runs the bus again.
    EXPECT_EQ(driver.DPExit(), DP_NO_ERROR);
    init();
    open("1 Byte In, 1 Byte Out");
    runFor(50);
    EXPECT_EQ(result().result, DP_NO_ERROR);
    EXPECT_EQ(read().dataExchange, 1u);
}
