// `gristel --headless` against gristel-sim: identity, connection, sent and received
// lines, Forward Close at the end, and the exit status of a line of the wrong length.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "common/tests/headless_process.h"
#include "common/testing/sim_process.h"

namespace {

using bb::test::HeadlessRun;

HeadlessRun runGristel(const QStringList& extra)
{
    return bb::test::runHeadless(QStringLiteral(GRISTEL_PATH),
                                 QStringList{"--device", "127.0.0.2", "--own", "127.0.0.1", "--rpi", "100", "--for", "0.3"} + extra);
}

TEST(Headless, ScansConnectsSendsAndCloses)
{
    bb::test::SimProcess sim(GRISTEL_SIM_PATH, {"--product-name", "Gateway 9"});
    ASSERT_TRUE(sim.waitForLine("listening;"));
    const HeadlessRun r = runGristel({"--send", "ABCDEFGH"});
    EXPECT_EQ(r.status, 0) << r.lines.join('\n').toStdString();
    EXPECT_TRUE(r.lines.contains("state;Gateway 9"));
    EXPECT_TRUE(r.lines.contains("state;Device found 127.0.0.2"));
    EXPECT_TRUE(r.lines.contains("state;connected to 127.0.0.2"));
    EXPECT_EQ(r.lines.filter(QRegularExpression("^out;.*;8;41 42 43 44 45 46 47 48 $")).size(), 1);
    EXPECT_EQ(r.lines.filter(QRegularExpression("^in;.*;8;41 42 43 44 45 46 47 48 $")).size(), 1);
    EXPECT_TRUE(sim.waitForLine("connection;closed forward close", 2000));
}

// The run's steps in order: the lines (and their repeats) are evaluated only once
// inputs arrive, and the run ends with the connection removed and the link closed.
TEST(Headless, LinesWaitForInputsAndTheRunEndsWithTheLinkClosed)
{
    bb::test::SimProcess sim(GRISTEL_SIM_PATH, {});
    ASSERT_TRUE(sim.waitForLine("listening;"));
    const HeadlessRun r = runGristel({"--send", "ABCDEFGH", "--every", "50", "--count", "2"});
    const QString all = r.lines.join('\n');
    EXPECT_EQ(r.status, 0) << all.toStdString();
    const qsizetype connected = r.lines.indexOf("state;connected to 127.0.0.2");
    const qsizetype firstEcho = r.lines.indexOf(QRegularExpression("echo;.*"));
    ASSERT_GE(connected, 0) << all.toStdString();
    EXPECT_GT(firstEcho, connected) << all.toStdString();
    EXPECT_EQ(r.lines.filter(QRegularExpression("^out;.*;8;41 42 43 44 45 46 47 48 $")).size(), 3);
    ASSERT_GE(r.lines.size(), 2);
    EXPECT_EQ(r.lines.mid(r.lines.size() - 2), (QStringList{"state;Class 1 Connection removed", "state;TCP-Connection closed"}))
        << all.toStdString();
    EXPECT_TRUE(sim.waitForLine("connection;closed forward close", 2000));
}

TEST(Headless, WrongLengthAndMissingDevice)
{
    bb::test::SimProcess sim(GRISTEL_SIM_PATH, {});
    ASSERT_TRUE(sim.waitForLine("listening;"));
    const HeadlessRun wrong = runGristel({"--send", "ABC"});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_TRUE(wrong.lines.contains("error;wrong data length (3<>8)"));
    EXPECT_TRUE(sim.waitForLine("connection;closed forward close", 2000));

    const HeadlessRun scanOnly = runGristel({"--scan-only"});
    EXPECT_EQ(scanOnly.status, 0);
    EXPECT_EQ(scanOnly.lines.filter("connected to").size(), 0);

    const HeadlessRun missing = bb::test::runHeadless(QStringLiteral(GRISTEL_PATH), {"--device", "127.0.0.9", "--own", "127.0.0.1"});
    EXPECT_EQ(missing.status, 3);
}

// A connection whose inputs never come: the watchdog ends it, and the run says
// "removed" once, then why it ends.
TEST(Headless, WatchdogEndSaysRemovedOnce)
{
    bb::test::SimProcess sim(GRISTEL_SIM_PATH, {"--silent-after", "0"});
    ASSERT_TRUE(sim.waitForLine("listening;"));
    const HeadlessRun r = runGristel({});
    EXPECT_EQ(r.status, 3) << r.lines.join('\n').toStdString();
    EXPECT_EQ(r.lines.count("state;Class 1 Connection removed"), 1) << r.lines.join('\n').toStdString();
    EXPECT_TRUE(r.lines.contains("error;no input frames: class 1 connection not established"));
}

// The device never answers the Forward Open (so no connection ID is named) and then
// sends junk that keeps the watchdog fed without ever connecting. The run still
// ends, bounded by --for.
TEST(Headless, JunkThatFeedsTheWatchdogDoesNotHoldTheRun)
{
    bb::test::SimProcess sim(GRISTEL_SIM_PATH, {"--no-forward-open-reply", "--junk-every", "30"});
    ASSERT_TRUE(sim.waitForLine("listening;"));
    const HeadlessRun r = bb::test::runHeadless(
        QStringLiteral(GRISTEL_PATH), {"--device", "127.0.0.2", "--own", "127.0.0.1", "--rpi", "100", "--for", "1.5"}, 15000);
    EXPECT_EQ(r.status, 3) << "-1: still running when killed";
    EXPECT_TRUE(r.lines.contains("error;no input frames: class 1 connection not established"))
        << r.lines.join('\n').toStdString();
    EXPECT_EQ(r.lines.count("state;Class 1 Connection removed"), 1);
    EXPECT_TRUE(sim.waitForLine("junk;every 30 ms to 127.0.0.1", 1000)) << sim.lines().join('\n').toStdString();
}

}  // namespace
