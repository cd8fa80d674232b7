// BriselSession over a real pseudo-terminal against can-sim: SDO read, write and
// read back, an abort in words, SetOperational and the node's TPDO in the input
// list, corrupted converter bytes, sends on a closed port, and SDO transfers one at
// a time with their time-out.
#include <gtest/gtest.h>

#include <QTest>

#include "canopen/core/nmt_sequence.h"
#include "canopen/tests/brisel_fixture.h"
#include "canlink/core/can_link.h"
#include "canlink/core/converter_parser.h"
#include "canlink/io/can_serial_link.h"

using brisel::BriselSession;
using brisel::test::Seen;
using brisel::test::Sim;
using bb::test::waitUntil;

TEST(BriselSession, SdoReadWriteReadBackAndAbortAgainstTheNode)
{
    // A heartbeat every 100 ms: it must not overwrite an SDO result (0x705 is no SDO answer).
    Sim sim({"--node", "5", "--heartbeat-ms", "100"});
    ASSERT_TRUE(sim.path().startsWith("/dev/")) << sim.path().toStdString();
    BriselSession s;
    Seen seen(s);
    QString error;
    ASSERT_TRUE(s.openPort(sim.path(), &error)) << error.toStdString();

    struct Step {
        const char* what;
        std::function<bool()> request;
        const char* data;
        bool abort;
    };
    const Step steps[] = {
        {"read 1018:01", [&] { return s.sdoRead(5, 0x1018, 0x01); }, "BB 00 00 00 ", false},
        {"write 2001:00", [&] { return s.sdoWrite(5, 0x2001, 0x00, "34 12"); }, "00 00 00 00 ", false},
        {"read back 2001:00", [&] { return s.sdoRead(5, 0x2001, 0x00); }, "34 12 ", false},
        {"read 3000:00", [&] { return s.sdoRead(5, 0x3000, 0x00); }, "00 00 02 06 ", true},
    };
    for (const Step& step : steps) {
        const std::size_t before = seen.sdo.size();
        ASSERT_TRUE(step.request()) << step.what;
        ASSERT_TRUE(waitUntil([&] { return seen.sdo.size() > before; }, 3000)) << step.what;
        EXPECT_EQ(seen.sdo.back().dataText, step.data) << step.what;
        EXPECT_EQ(seen.sdo.back().abort, step.abort) << step.what;
    }
    const auto info = brisel::sdoAbortInfo(seen.sdo.back());
    ASSERT_EQ(info.size(), 2u);
    EXPECT_EQ(info[0], "Error during SDO-Transfer");
    EXPECT_EQ(info[1], "Abort code 0602 0000 at 3000:00: Object does not exist in the object dictionary");

    // Heartbeats keep coming and reach neither the SDO page nor the input list.
    const std::size_t answers = seen.sdo.size();
    ASSERT_TRUE(waitUntil([&] {
        int beats = 0;
        for (const auto& [m, sent] : seen.monitor)
            beats += !sent && m.ID == 0x705;
        return beats >= 4;
    }, 3000));
    EXPECT_EQ(seen.sdo.size(), answers);
    EXPECT_EQ(seen.input(0x705), nullptr);

    // A write whose "Data" length has no size letter sends nothing.
    const std::size_t lines = seen.monitor.size();
    EXPECT_FALSE(s.sdoWrite(5, 0x2001, 0x00, "12 34 56"));
    // Without a size letter the conversion of the Request's second character (a blank) fails.
    EXPECT_EQ(seen.errors.value(0).toStdString(), "'$ ' is not a valid integer value");
    QTest::qWait(50);
    for (std::size_t i = lines; i < seen.monitor.size(); ++i)
        EXPECT_FALSE(seen.monitor[i].second) << "a frame went out";
}

TEST(BriselSession, SetOperationalStartsTheNodeAfter1000msAndItsTpdoReachesTheInputList)
{
    Sim sim({"--node", "5", "--heartbeat-ms", "200"});
    BriselSession s;
    Seen seen(s);
    ASSERT_TRUE(s.openPort(sim.path()));
    ASSERT_TRUE(s.setOperational());
    EXPECT_TRUE(s.setOperationalRunning());
    bool done = false;
    QObject::connect(&s, &BriselSession::setOperationalDone, [&](bool started) { done = started; });
    ASSERT_TRUE(waitUntil([&] { return seen.input(0x185) != nullptr; }, 4000));
    EXPECT_TRUE(done);

    // Pre-operational, then start: 1000 ms apart at least, both to all nodes.
    std::vector<std::size_t> nmt;
    for (std::size_t i = 0; i < seen.monitor.size(); ++i)
        if (seen.monitor[i].second && seen.monitor[i].first.ID == 0)
            nmt.push_back(i);
    ASSERT_EQ(nmt.size(), 2u);
    EXPECT_EQ(seen.monitor[nmt[0]].first, brisel::NmtPreOperationalAll);
    EXPECT_EQ(seen.monitor[nmt[1]].first, brisel::NmtStartAll);
    EXPECT_GE(seen.monitorMs[nmt[1]] - seen.monitorMs[nmt[0]], 1000);

    // The node's outputs follow RPDO1 into its inputs: the TPDO carries the bytes back.
    ASSERT_TRUE(s.sendRaw(canlink::makeMessage(0x205, {0x55, 0xAA})));
    ASSERT_TRUE(waitUntil([&] {
        return !seen.inputs.empty() && seen.inputs.back().ID == 0x185 && seen.inputs.back().Data[0] == 0x55 &&
               seen.inputs.back().Data[1] == 0xAA;
    }, 3000));
    // Its heartbeat now says operational.
    ASSERT_TRUE(waitUntil([&] {
        return !seen.monitor.back().second && seen.monitor.back().first.ID == 0x705 &&
               seen.monitor.back().first.Data[0] == 0x05;
    }, 3000));
    EXPECT_TRUE(seen.errors.isEmpty()) << seen.errors.join('|').toStdString();
}

TEST(BriselSession, CorruptedConverterBytesRaiseTheErrorAndTheParserResynchronises)
{
    // Every third frame for the tool comes after a bad length byte.
    Sim sim({"--node", "5", "--heartbeat-ms", "50", "--corrupt-every", "3"});
    BriselSession s;
    Seen seen(s);
    ASSERT_TRUE(s.openPort(sim.path()));
    ASSERT_TRUE(waitUntil([&] { return seen.errors.size() >= 2; }, 4000));
    EXPECT_EQ(seen.errors.first().toStdString(), canlink::kCorruptedText);
    // After the errors, frames still arrive whole: the SDO answers keep their data.
    int good = 0;
    for (int i = 0; i < 6 && good < 2; ++i) {
        const std::size_t before = seen.sdo.size();
        ASSERT_TRUE(s.sdoRead(5, 0x1018, 0x01));
        if (waitUntil([&] { return seen.sdo.size() > before; }, 1000)) {
            EXPECT_EQ(seen.sdo.back().dataText, "BB 00 00 00 ");
            ++good;
        }
    }
    EXPECT_EQ(good, 2);
    // Every frame that came through is a real one: heartbeats of node 5 and SDO answers.
    for (const auto& [m, sent] : seen.monitor) {
        if (!sent) {
            EXPECT_TRUE(m.ID == 0x705 || m.ID == 0x585) << std::hex << m.ID;
        }
    }
}

TEST(BriselSession, SendsOnAClosedPortFailWithTheLinksTextAndNothingIsMonitored)
{
    BriselSession s;
    Seen seen(s);
    EXPECT_FALSE(s.sendRaw(canlink::makeMessage(0x201, {1})));
    EXPECT_FALSE(s.sdoRead(1, 0x1000, 0));
    EXPECT_FALSE(s.setOperational());
    EXPECT_FALSE(s.setOperationalRunning());  // no start command follows a pre-operational that never left
    EXPECT_EQ(seen.errors, QStringList(3, "Port not open, can not send"));
    EXPECT_TRUE(seen.monitor.empty());
    EXPECT_EQ(s.link().State(), "Port not open");

    QString error;
    EXPECT_FALSE(s.openPort("COM99", &error));
    EXPECT_EQ(error, "Port COM99 does not exist");
}

TEST(BriselSession, ReadsAtMost100BytesANotificationAndAFrameSpreadOverReadsArrivesOnce)
{
    bb::test::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    BriselSession s;
    Seen seen(s);
    ASSERT_TRUE(s.openPort(pty.path()));
    EXPECT_EQ(s.link().State(), "Port open");
    // 30 heartbeat frames (3 bytes each, 90) and one 8-byte TPDO split over two writes.
    QByteArray burst;
    for (int i = 0; i < 30; ++i)
        burst += QByteArray::fromHex("020705");
    ASSERT_TRUE(pty.write(burst + QByteArray::fromHex("0a0185112233")));
    QTest::qWait(30);
    ASSERT_TRUE(pty.write(QByteArray::fromHex("4455667788")));
    ASSERT_TRUE(waitUntil([&] { return seen.input(0x185) != nullptr; }));
    EXPECT_EQ(*seen.input(0x185), canlink::makeMessage(0x185, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}));
    std::size_t received = 0;
    for (const auto& [m, sent] : seen.monitor)
        received += !sent;
    EXPECT_EQ(received, 31u);
    EXPECT_TRUE(seen.errors.isEmpty());
}

// The node played by hand on the pseudo-terminal: two reads asked at once go out one
// after the other, an answer for another object is nobody's, and a read left
// unanswered ends in a time-out.
TEST(BriselSession, SdoTransfersGoOutOneAtATimeAndAnUnansweredOneTimesOut)
{
    bb::test::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    BriselSession s;
    Seen seen(s);
    std::vector<brisel::SdoTransfer> timedOut;
    qint64 timedOutMs = -1;
    QObject::connect(&s, &BriselSession::sdoTimedOut, [&](const brisel::SdoTransfer& t) {
        timedOut.push_back(t);
        timedOutMs = seen.clock.elapsed();
    });
    ASSERT_TRUE(s.openPort(pty.path()));

    ASSERT_TRUE(s.sdoRead(5, 0x1018, 0x01));
    ASSERT_TRUE(s.sdoRead(5, 0x1018, 0x02));  // queued behind the first
    EXPECT_TRUE(s.sdoBusy());
    // Converter bytes: 2 + data length, identifier high and low byte, the data.
    // First node 5's answer for 1018:02 (not the object under way), then for 1018:01.
    ASSERT_TRUE(pty.write(QByteArray::fromHex("0a0585" "43181002" "22000000")));
    ASSERT_TRUE(pty.write(QByteArray::fromHex("0a0585" "43181001" "bb000000")));
    ASSERT_TRUE(waitUntil([&] { return seen.monitor.size() >= 4; }));

    std::vector<std::string> order;
    for (const auto& [m, sent] : seen.monitor)
        order.push_back((sent ? "tx:" : "rx:") + brisel::idText(m.ID) + ":" + std::to_string(m.Data[3]));
    EXPECT_EQ(order, (std::vector<std::string>{"tx:605:1", "rx:585:2", "rx:585:1", "tx:605:2"}));
    ASSERT_EQ(seen.sdo.size(), 1u);
    EXPECT_EQ(seen.sdo[0].dataText, "BB 00 00 00 ");

    // 1018:02 gets no answer of its own (the early one was before it was asked).
    ASSERT_TRUE(waitUntil([&] { return !timedOut.empty(); }, 3000));
    ASSERT_EQ(timedOut.size(), 1u);
    EXPECT_EQ(timedOut[0].node, 5);
    EXPECT_EQ(timedOut[0].index, 0x1018);
    EXPECT_EQ(timedOut[0].subIndex, 0x02);
    EXPECT_GE(timedOutMs - seen.monitorMs[3], brisel::SdoClient::kResponseTimeout.count());
    EXPECT_FALSE(s.sdoBusy());
    EXPECT_EQ(seen.sdo.size(), 1u);
    EXPECT_TRUE(seen.errors.isEmpty()) << seen.errors.join('|').toStdString();
}
