// The FDL link: one request at a time, the synchronization idle time, the slot time
// and its repeat with the same frame count bit, answers routed to their asker, the
// count of garbled answers and the GAP update; alone on a recording line and inside
// the driver on the simulated bus, with hand-driven time.
#include "profibus/tests/driver_fixture.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "common/testing/test_bytes.h"

using namespace tolvik;
using namespace tolvik::test;
using bb::test::Hex;
using bb::test::Vec;

using DriverFaults = DriverFixture;

namespace {

// A line that keeps what goes out and answers nothing by itself.
struct RecordingLine : FdlBackend {
    std::vector<bb::Bytes> sent;
    bool openBackend(const DriverParameters&) override { return true; }
    void closeBackend() override {}
    bool sendFrame(bb::ByteSpan frame) override
    {
        sent.emplace_back(frame.begin(), frame.end());
        return true;
    }
};

bb::Bytes Bytes(const fdl::Telegram& t)
{
    const fdl::Frame f = fdl::Encode(t);
    return bb::Bytes(f.span().begin(), f.span().end());
}

struct Link : ::testing::Test {
    RecordingLine line;
    DriverTiming timing = [] {
        DriverTiming t;
        t.slotTimeMs = 10;
        t.retries = 1;
        return t;
    }();
    std::unique_ptr<FdlLink> link = std::make_unique<FdlLink>(line, timing);

    void remake() { link = std::make_unique<FdlLink>(line, timing); }
    // Slave_Diag to station 5 with its next frame count.
    fdl::Telegram diagRequest() { return dp::SlaveDiagRequest(5, 0, link->frameCount(5).next()); }
    // Station 5's answer to the master: two data bytes.
    static bb::Bytes answer(std::uint8_t from = 5) { return Bytes(fdl::MakeTelegram(0, from, fdl::fc::kDataLow, Hex("2A 2B"))); }
};

}  // namespace

TEST_F(Link, SilenceIsAskedForAgainWithTheSameFrameThenEndsAtItsAsker)
{
    for (const FdlLink::Asker asker : {FdlLink::Asker::Slave, FdlLink::Asker::Dpv1}) {
        line.sent.clear();
        remake();
        link->request(diagRequest(), 5, asker, Millis(100));
        ASSERT_EQ(line.sent.size(), 1u);
        EXPECT_TRUE(link->busy());
        EXPECT_EQ(link->nextDeadline(), Millis(110));
        // Nothing before the slot time has run out.
        EXPECT_FALSE(link->onTime(Millis(109)));
        EXPECT_EQ(line.sent.size(), 1u);
        EXPECT_FALSE(link->onTime(Millis(110)));
        ASSERT_EQ(line.sent.size(), 2u);
        EXPECT_EQ(line.sent[1], line.sent[0]) << "the repeat keeps its frame count bit";
        EXPECT_EQ(link->nextDeadline(), Millis(120));
        const std::optional<FdlLink::Outcome> o = link->onTime(Millis(120));
        ASSERT_TRUE(o);
        EXPECT_EQ(o->asker, asker);
        EXPECT_EQ(o->station, 5);
        EXPECT_FALSE(o->answer);
        EXPECT_FALSE(link->busy());
        EXPECT_FALSE(link->nextDeadline());
        EXPECT_EQ(link->telegramsSent(), 2);
        EXPECT_EQ(link->repeats(), 1);
        EXPECT_EQ(link->badTelegrams(), 0) << "silence is no garbled answer";
    }
}

TEST_F(Link, OnlyAResponseOfTheStationAskedToThisMasterEndsTheRequest)
{
    // Bytes while nothing is asked are no one's.
    EXPECT_FALSE(link->onReceive(answer(), Millis(0)));
    link->request(diagRequest(), 5, FdlLink::Asker::Dpv1, Millis(0));
    const std::vector<std::pair<const char*, bb::Bytes>> others{
        {"another station", answer(6)},
        {"to another master", Bytes(fdl::MakeTelegram(2, 5, fdl::fc::kDataLow, Hex("2A")))},
        {"a request", Bytes(dp::SlaveDiagRequest(0, 5, link->frameCount(9).next()))},
        {"a token", Bytes(fdl::MakeToken(0, 5))},
    };
    for (const auto& [what, bytes] : others)
        EXPECT_FALSE(link->onReceive(bytes, Millis(1))) << what;
    EXPECT_TRUE(link->busy());
    const std::optional<FdlLink::Outcome> o = link->onReceive(answer(), Millis(2));
    ASSERT_TRUE(o);
    EXPECT_EQ(o->asker, FdlLink::Asker::Dpv1);
    ASSERT_TRUE(o->answer);
    EXPECT_EQ(Vec(o->answer->payload()), Hex("2A 2B"));
    EXPECT_FALSE(link->busy());
    // A short acknowledgement answers too: it names no station.
    link->request(diagRequest(), 5, FdlLink::Asker::Slave, Millis(3));
    const std::optional<FdlLink::Outcome> ack = link->onReceive(Bytes(fdl::MakeShortAck()), Millis(4));
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->asker, FdlLink::Asker::Slave);
}

TEST_F(Link, ARequestWaitsUntilTheLineWasIdleForTheSynchronizationTime)
{
    timing.syncIdleMs = 2;
    remake();
    // Nothing heard yet: the first request goes at once.
    link->request(diagRequest(), 5, FdlLink::Asker::Slave, Millis(10));
    ASSERT_EQ(line.sent.size(), 1u);
    ASSERT_TRUE(link->onReceive(answer(), Millis(12)));
    // Right after the answer's last byte the next request is held, not sent.
    link->request(diagRequest(), 5, FdlLink::Asker::Slave, Millis(12));
    EXPECT_EQ(line.sent.size(), 1u);
    EXPECT_TRUE(link->busy());
    EXPECT_EQ(link->nextDeadline(), Millis(14));
    EXPECT_FALSE(link->onTime(Millis(13)));
    EXPECT_EQ(line.sent.size(), 1u);
    // More bytes on the line: the idle time starts again from them.
    EXPECT_FALSE(link->onReceive(answer(), Millis(13))) << "a held request has no answer yet";
    EXPECT_EQ(link->nextDeadline(), Millis(15));
    EXPECT_FALSE(link->onTime(Millis(14)));
    EXPECT_EQ(line.sent.size(), 1u);
    // It goes out at the idle time's end, and its slot time starts then.
    EXPECT_FALSE(link->onTime(Millis(15)));
    ASSERT_EQ(line.sent.size(), 2u);
    EXPECT_EQ(link->nextDeadline(), Millis(25));
    // A line idle long enough lets a request go at once.
    ASSERT_TRUE(link->onReceive(answer(), Millis(16)));
    link->request(diagRequest(), 5, FdlLink::Asker::Slave, Millis(18));
    EXPECT_EQ(line.sent.size(), 3u);
}

TEST_F(Link, AGapRequestIsTheLinksOwnAndIsNeverRepeated)
{
    timing.gapUpdateMs = 50;
    timing.gapSlotTimeMs = 3;
    timing.highestStationAddress = 2;
    remake();
    EXPECT_FALSE(link->startGapRequest(Millis(0))) << "the first interval starts";
    EXPECT_EQ(link->gapDue(), Millis(50));
    EXPECT_FALSE(link->startGapRequest(Millis(49)));
    ASSERT_TRUE(link->startGapRequest(Millis(50)));
    EXPECT_EQ(link->nextDeadline(), Millis(53)) << "the short answer's slot time";
    EXPECT_FALSE(link->onTime(Millis(53))) << "its silence goes to no asker";
    EXPECT_EQ(line.sent.size(), 1u);
    EXPECT_EQ(link->gapStation(1), GapStation::Absent);
    EXPECT_FALSE(link->busy());
    // The next address, once more at its interval.
    ASSERT_TRUE(link->startGapRequest(Millis(100)));
    EXPECT_FALSE(link->onReceive(Bytes(fdl::MakeTelegram(0, 2, fdl::fc::kSlaveStation)), Millis(101)));
    EXPECT_EQ(link->gapStation(2), GapStation::Slave);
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
