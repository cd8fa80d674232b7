// `gristel --headless` against gristel-sim: identity, connection, sent and received
// lines, Forward Close at the end, and the exit status of a line of the wrong length.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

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

QStringList WithEds(const QStringList& extra)
{
    return QStringList{"--device", "127.0.0.2", "--own", "127.0.0.1", "--for", "0.3", "--eds",
                       GRISTEL_TEST_DATA "/gristel_sim.eds"} +
           extra;
}

// The simulator takes only the points and sizes it was started with and produces
// at the RPI the Forward Open asks for: the connection's values come from the EDS.
// The file's major revision is 3, the simulator's 1: the scan says so in words.
TEST(Headless, EdsGivesTheConnectionAndTheScanNamesTheIdentityDifference)
{
    const QString eds = "The device differs from its EDS: major revision 1 (EDS 3)";
    {
        bb::test::SimProcess sim(GRISTEL_SIM_PATH, {"--ot-point", "150", "--to-point", "120", "--ot-size", "16",
                                                    "--to-size", "12", "--revision", "1.1"});
        ASSERT_TRUE(sim.waitForLine("listening;"));
        const HeadlessRun r = bb::test::runHeadless(QStringLiteral(GRISTEL_PATH), WithEds({"--send", "ABCDEFGHIJKLMNOP"}));
        const QString all = r.lines.join('\n');
        EXPECT_EQ(r.status, 0) << all.toStdString();
        EXPECT_TRUE(r.lines.contains("state;" + eds)) << all.toStdString();
        EXPECT_LT(r.lines.indexOf("state;" + eds), r.lines.indexOf("state;Device found 127.0.0.2"));
        EXPECT_EQ(r.lines.filter(QRegularExpression("^out;.*;16;41 42 .* 50 $")).size(), 1) << all.toStdString();
        EXPECT_TRUE(r.lines.contains("state;connected to 127.0.0.2"));
        ASSERT_TRUE(sim.waitForLine("forward_open;ok", 1000)) << sim.lines().join('\n').toStdString();
        const int open = sim.indexOf("forward_open;ok");
        EXPECT_TRUE(sim.lines()[open].endsWith(" rpi=500")) << sim.lines()[open].toStdString();
        EXPECT_TRUE(sim.lines().contains("get_attr;1;1;4"));
    }
    {
        // Sizes on the command line win over the file's; an identity that agrees says nothing.
        bb::test::SimProcess sim(GRISTEL_SIM_PATH, {"--ot-point", "150", "--to-point", "120", "--ot-size", "8",
                                                    "--to-size", "12", "--revision", "3.7"});
        ASSERT_TRUE(sim.waitForLine("listening;"));
        const HeadlessRun r = bb::test::runHeadless(QStringLiteral(GRISTEL_PATH),
                                                    WithEds({"--ot-size", "8", "--rpi", "200", "--send", "ABCDEFGH"}));
        EXPECT_EQ(r.status, 0) << r.lines.join('\n').toStdString();
        EXPECT_TRUE(r.lines.filter("differs").isEmpty());
        EXPECT_TRUE(sim.waitForLine("forward_open;ok", 1000));
        EXPECT_TRUE(sim.lines().filter("forward_open;ok").value(0).endsWith(" rpi=200"));
    }
}

// What the EDS cannot give is refused in words before anything is opened.
TEST(Headless, EdsFaultsAreUsageFaultsInWords)
{
    QTemporaryDir dir;
    const QString broken = dir.filePath("broken.eds");
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Device]\n VendCode = 1;\n ProdName = \"no end;\n");
    }
    struct Case {
        QStringList args;
        QString error;
    };
    const Case cases[] = {
        {WithEds({"--rpi", "100"}), "RPI 100 ms is outside the range of Connection1 in the EDS (RPI 200 to 1000 ms)"},
        {WithEds({"--connection", "2"}),
         "Connection2 has no O->T data (input only or listen only): Gristel's connection sends 1 to 505 bytes"},
        {WithEds({"--connection", "9"}), "--connection 9: the EDS has no Connection9"},
        {{"--device", "127.0.0.2", "--own", "127.0.0.1", "--eds", broken}, "--eds " + broken + ": line 3: string not closed"},
        {{"--device", "127.0.0.2", "--own", "127.0.0.1", "--connection", "1"}, "--connection needs --eds"},
    };
    for (const Case& c : cases) {
        const HeadlessRun r = bb::test::runHeadless(QStringLiteral(GRISTEL_PATH), c.args);
        EXPECT_EQ(r.status, 64) << c.args.join(' ').toStdString();
        EXPECT_EQ(r.lines, QStringList{"error;" + c.error}) << r.lines.join('\n').toStdString();
    }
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
