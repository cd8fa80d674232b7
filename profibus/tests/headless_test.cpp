// `tolvik --headless`, the real program, against the simulated back-end and (over a
// pseudo-terminal) the serial slave simulator.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "common/testing/headless_process.h"
#include "common/testing/qt_print.h"
#include "common/testing/sim_process.h"

namespace {

const QString kGsd = QStringLiteral(TOLVIK_GSD_DIR "/QZGW2079.GSD");

QStringList sim(const QString& module, QStringList more = {})
{
    return QStringList{"--backend", "sim", "--gsd", kGsd, "--module", module} + more;
}

std::string text(const QStringList& lines)
{
    return lines.join('\n').toStdString();
}

TEST(Headless, ExchangesDataWithTheSimulatedSlaveAndReadsDpv1Records)
{
    const bb::test::HeadlessRun r = bb::test::runHeadless(
        TOLVIK_PATH, sim("4 Byte In, 4 Byte Out",
                         {"--send", "ABCD", "--dpv1-read", "0:0:4", "--dpv1-read", "0:9:1", "--for", "2"}));
    ASSERT_EQ(r.status, 0) << text(r.lines);
    ASSERT_EQ(r.kind("out").size(), 1);
    EXPECT_TRUE(r.kind("out")[0].endsWith(";4;41 42 43 44 "));
    // The slave echoes its outputs: the inputs change to them.
    ASSERT_FALSE(r.kind("in").isEmpty()) << text(r.lines);
    EXPECT_TRUE(r.kind("in").last().endsWith(";4;41 42 43 44 "));
    EXPECT_TRUE(r.lines.contains("state;Open: OK!"));
    // The first diagnosis is new: standard octets of a slave in data exchange.
    ASSERT_FALSE(r.kind("diag").isEmpty());
    EXPECT_EQ(r.kind("diag")[0], "diag;00 0C 00 00 20 79 ");
    const int good = int(r.lines.indexOf("state;DPE Read confirmation positive!"));
    const int bad = int(r.lines.indexOf("state;DPE Read confirmation negative!"));
    ASSERT_GE(good, 0) << text(r.lines);
    ASSERT_GT(bad, good);
    EXPECT_EQ(r.lines[good + 3], "state; 2A 00 20 79");
    EXPECT_TRUE(r.lines.contains("state;DPE connection has been destroyed! Ref: 1"));
}

TEST(Headless, ExchangesDataWithTheSerialSlaveSimulatorOverAPseudoTerminal)
{
    bb::test::SimProcess slave(TOLVIK_SIM_PATH, {"--quiet"});
    ASSERT_TRUE(slave.waitForLine("/dev/"));
    const bb::test::HeadlessRun r = bb::test::runHeadless(
        TOLVIK_PATH, {"--backend", "serial", "--port", slave.lines().first(), "--baud", "187500", "--gsd", kGsd,
                      "--module", "8 Byte In, 8 Byte Out", "--send", "12345678", "--dpv1-read", "0:0:4", "--for", "2"});
    ASSERT_EQ(r.status, 0) << text(r.lines);
    EXPECT_TRUE(r.kind("out").value(0).endsWith(";8;31 32 33 34 35 36 37 38 "));
    ASSERT_FALSE(r.kind("in").isEmpty()) << text(r.lines);
    EXPECT_TRUE(r.kind("in").last().endsWith(";8;31 32 33 34 35 36 37 38 "));
    EXPECT_TRUE(r.lines.contains("state; 2A 00 20 79")) << text(r.lines);
}

TEST(Headless, TheDpv1StepsHoldTheRunsEndAndTheEndReleasesTheSlaveBeforeTheProgramEnds)
{
    bb::test::SimProcess slave(TOLVIK_SIM_PATH, {});
    ASSERT_TRUE(slave.waitForLine("/dev/"));
    // No wait after the sends: the reads, the abort and the release still come first.
    const bb::test::HeadlessRun r = bb::test::runHeadless(
        TOLVIK_PATH, {"--backend", "serial", "--port", slave.lines().first(), "--baud", "187500", "--gsd", kGsd,
                      "--module", "4 Byte In, 4 Byte Out", "--dpv1-read", "0:0:4", "--dpv1-read", "0:9:1", "--for", "0"});
    ASSERT_EQ(r.status, 0) << text(r.lines);
    const int read = int(r.lines.indexOf("state; 2A 00 20 79"));
    const int refused = int(r.lines.indexOf("state;DPE Read confirmation negative!"));
    const int destroyed = int(r.lines.indexOf("state;DPE connection has been destroyed! Ref: 1"));
    const int closed = int(r.lines.indexOf("state;Close: OK!"));
    ASSERT_GE(read, 0) << text(r.lines);
    EXPECT_GT(refused, read);
    EXPECT_GT(destroyed, refused);
    EXPECT_GT(closed, destroyed) << text(r.lines);
    // Set_Prm with Unlock_Req reached the slave.
    EXPECT_TRUE(slave.waitForLine("slave;released by master 0", 2000)) << slave.lines().join('\n').toStdString();
}

TEST(Headless, AHangUpDuringARepeatEndsTheRunAtOnceWithStatus3)
{
    auto slave = std::make_unique<bb::test::SimProcess>(TOLVIK_SIM_PATH, QStringList{"--quiet"});
    ASSERT_TRUE(slave->waitForLine("/dev/"));
    const QString port = slave->lines().first();
    bb::test::SimProcess run(TOLVIK_PATH,
                             {"--headless", "--backend", "serial", "--port", port, "--baud", "187500", "--gsd", kGsd,
                              "--module", "4 Byte In, 4 Byte Out", "--send", "0001", "--send", "0002", "--every",
                              "200", "--count", "60", "--for", "20"});
    ASSERT_TRUE(run.waitForLine("in;", 10000)) << text(run.lines());
    // The adapter goes away: the simulator's end of the pseudo-terminal closes.
    slave.reset();
    // The repeat alone would run 12 s and the wait after it 20 s more.
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.process().state() == QProcess::NotRunning; }, 8000))
        << text(run.lines());
    EXPECT_EQ(run.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.process().exitCode(), 3) << text(run.lines());
    const int lost = run.indexOf("error;Port " + port + " lost: ");
    ASSERT_GE(lost, 0) << text(run.lines());
    EXPECT_GE(run.indexOf("state;Port " + port + " lost: "), 0);
    // Nothing is said to go out after the port is gone.
    EXPECT_LT(run.indexOf("out;", lost), 0) << text(run.lines());
}

TEST(Headless, ASlaveThatFallsSilentIsSaidAndSoIsItsReturn)
{
    bb::test::SimProcess slave(TOLVIK_SIM_PATH, {"--quiet"});
    ASSERT_TRUE(slave.waitForLine("/dev/"));
    bb::test::SimProcess run(TOLVIK_PATH, {"--headless", "--backend", "serial", "--port", slave.lines().first(), "--baud",
                                           "187500", "--gsd", kGsd, "--module", "4 Byte In, 4 Byte Out", "--for", "20"});
    // A poll has seen the slave in data exchange (its diagnosis says so).
    ASSERT_TRUE(run.waitForLine("diag;00 0C ", 10000)) << text(run.lines());
    slave.process().write("silent\n");
    ASSERT_TRUE(run.waitForLine("state;Slave 1 stopped answering")) << text(run.lines());
    slave.process().write("answer\n");
    ASSERT_TRUE(run.waitForLine("state;Slave 1 is back in data exchange")) << text(run.lines());
    EXPECT_LT(run.indexOf("state;Slave 1 stopped answering"), run.indexOf("state;Slave 1 is back in data exchange"));
    // Silence is no garbled telegram.
    for (const QString& l : run.lines())
        EXPECT_FALSE(l.contains("bad telegrams")) << l.toStdString();
}

TEST(Headless, ALineOfAnotherLengthEndsTheRunWithStatus2)
{
    const bb::test::HeadlessRun r = bb::test::runHeadless(TOLVIK_PATH, sim("4 Byte In, 4 Byte Out", {"--send", "ABC"}));
    EXPECT_EQ(r.status, 2) << text(r.lines);
    EXPECT_TRUE(r.lines.contains("error;wrong data length (3<>4)"));
    EXPECT_TRUE(r.kind("out").isEmpty());
}

TEST(Headless, ASlaveThatNeverExchangesDataGivesStatus3)
{
    QTemporaryDir dir;
    QFile f(dir.filePath("odd.gsd"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Module = \"6 Byte In, 6 Byte Out\" 0x35\nEndModule\n");
    f.close();
    const bb::test::HeadlessRun r =
        bb::test::runHeadless(TOLVIK_PATH, {"--backend", "sim", "--gsd", f.fileName(), "--for", "1"});
    EXPECT_EQ(r.status, 3) << text(r.lines);
    EXPECT_TRUE(r.lines.contains("state;Open: Error! DP_CFG_ERROR"));
    EXPECT_TRUE(r.lines.contains("error;the slave did not reach data exchange"));
}

TEST(Headless, UsageErrorsAndAPortThatIsNotThere)
{
    struct Case {
        QStringList args;
        int status;
        QString line;
    };
    const QList<Case> cases{
        {{"--backend", "can"}, 64, "error;--backend needs sim or serial"},
        {{"--backend", "serial"}, 64, "error;--port is needed with --backend serial"},
        {{"--backend", "serial", "--port", "/dev/null", "--baud", "115200"}, 64,
         "error;--baud needs a PROFIBUS baud rate: 9600, 19200, 45450, 93750, 187500, 500000 or 1500000"},
        {{"--backend", "sim", "--address", "127"}, 64, "error;--address needs a slave address from 0 to 126"},
        {{"--backend", "sim", "--dpv1-read", "0:0"}, 64, "error;--dpv1-read needs SLOT:INDEX:LEN"},
        {{"--backend", "sim", "--dpv1-read", "-1:x:99999"}, 64, "error;--dpv1-read needs SLOT:INDEX:LEN"},
        {{"--backend", "sim", "--dpv1-read", "-1:0:4"}, 64, "error;--dpv1-read -1:0:4: Slot out of range (0..255)!"},
        {{"--backend", "sim", "--dpv1-read", "0:256:4"}, 64, "error;--dpv1-read 0:256:4: Index out of range (0..255)!"},
        {{"--backend", "sim", "--dpv1-read", "0:0:99999"}, 64,
         "error;--dpv1-read 0:0:99999: Length out of range (0..240)!"},
        {{"--backend", "sim", "--no-such-option"}, 64, "error;Unknown option 'no-such-option'."},
        {{"--backend"}, 64, "error;Missing value after '--backend'."},
        {{"--backend", "serial", "--port", "/dev/tolvik-no-such-port", "--gsd", kGsd}, 3,
         "error;the driver did not start: DP_CONVERTER_FAILED: Port /dev/tolvik-no-such-port: No such file or directory"},
    };
    for (const Case& c : cases) {
        const bb::test::HeadlessRun r = bb::test::runHeadless(TOLVIK_PATH, c.args);
        EXPECT_EQ(r.status, c.status) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.lines.contains(c.line)) << text(r.lines);
    }
}

}  // namespace

TEST(Headless, TheFirstLineNamesTheDeviceAndTheModulesOfItsSlots)
{
    const QString rio = QStringLiteral(TOLVIK_TEST_GSD_DIR "/remote_io.gsd");
    struct Case {
        QStringList args;
        QString first;
    };
    const QList<Case> cases{
        {sim("4 Byte In, 4 Byte Out"), "gsd;Zerrik;NEXILUS PB Gateway;2079;4 Byte In, 4 Byte Out"},
        {{"--backend", "sim", "--gsd", kGsd}, "gsd;Zerrik;NEXILUS PB Gateway;2079;1 Byte In, 1 Byte Out"},
        // ISO 8859-1 names of the file given and printed in UTF-8.
        {{"--backend", "sim", "--gsd", rio, "--module", "DI 8x24V", "--module", "DO 8x24V \u00BDA", "--module",
          "AI 2x Strom \u00DC", "--prm", "Filterzeit=1000", "--prm", "11=2"},
         "gsd;Halvor Automation;RIO-8 Kopfstation;0B5A;DI 8x24V,DO 8x24V \u00BDA,AI 2x Strom \u00DC"},
    };
    for (const Case& c : cases) {
        const bb::test::HeadlessRun r = bb::test::runHeadless(TOLVIK_PATH, c.args + QStringList{"--for", "0"});
        ASSERT_FALSE(r.lines.isEmpty());
        EXPECT_EQ(r.lines.first(), c.first) << text(r.lines);
    }
}

TEST(Headless, AParameterValueTheFileDoesNotAllowStopsTheRun)
{
    const bb::test::HeadlessRun r = bb::test::runHeadless(
        TOLVIK_PATH, {"--backend", "sim", "--gsd", TOLVIK_TEST_GSD_DIR "/remote_io.gsd", "--module", "DO 8x24V \u00BDA",
                      "--prm", "Ersatzwert=7", "--for", "0"});
    EXPECT_EQ(r.status, 3) << text(r.lines);
    EXPECT_TRUE(r.lines.contains("state; Parameter 'Ersatzwert' does not take 7")) << text(r.lines);
}

TEST(Headless, EachDiagnosisLineIsFollowedByItsWords)
{
    const bb::test::HeadlessRun r = bb::test::runHeadless(TOLVIK_PATH, sim("4 Byte In, 4 Byte Out", {"--for", "1"}));
    ASSERT_EQ(r.status, 0) << text(r.lines);
    const int diag = int(r.lines.indexOf("diag;00 0C 00 00 20 79 "));
    ASSERT_GE(diag, 0) << text(r.lines);
    EXPECT_EQ(r.lines.value(diag + 1), "diagtext;watchdog on; master 0; ident 0x2079 (the file's)");
    EXPECT_EQ(r.kind("diag").size(), r.kind("diagtext").size());
}

// tolvik-sim as the device of a GSD file with its modules plugged: Tolvik with the
// same file and modules reaches data exchange over the serial back-end; a wrong
// configuration or another device's file is refused, and said in words.
TEST(Headless, AgainstTheDeviceOfAGsdFileOnlyItsModulesAndIdentReachDataExchange)
{
    const QString rio = QStringLiteral(TOLVIK_TEST_GSD_DIR "/remote_io.gsd");
    const QString drive = QStringLiteral(TOLVIK_TEST_GSD_DIR "/drive.gsd");
    const QString di = "DI 8x24V", dout = "DO 8x24V \u00BDA", ai = "AI 2x Strom \u00DC";
    struct Case {
        QStringList args;
        int status;
        QString line;
    };
    const QList<Case> cases{
        {{"--gsd", rio, "--module", di, "--module", dout, "--module", ai, "--send", "Z"}, 0,
         "diagtext;watchdog on; master 0; ident 0x0B5A (the file's)"},
        // The same parameter length, another module in slot 1.
        {{"--gsd", rio, "--module", "AI 8x Strom", "--module", dout, "--module", ai}, 3,
         "state; station not ready; configuration fault; parameter request; watchdog on; master 0; ident 0x0B5A (the file's)"},
        {{"--gsd", drive, "--module", "PPO 3"}, 3,
         "state; station not ready; parameter fault; parameter request; no master; ident 0x0B5A (the file's is 0x0929)"},
    };
    for (const Case& c : cases) {
        bb::test::SimProcess slave(TOLVIK_SIM_PATH, {"--quiet", "--gsd", rio, "--plug", di, "--plug", dout, "--plug", ai});
        ASSERT_TRUE(slave.waitForLine("/dev/"));
        const bb::test::HeadlessRun r = bb::test::runHeadless(
            TOLVIK_PATH, QStringList{"--backend", "serial", "--port", slave.lines().first(), "--baud", "187500"} + c.args +
                             QStringList{"--for", "1"});
        EXPECT_EQ(r.status, c.status) << text(r.lines);
        EXPECT_TRUE(r.lines.contains(c.line)) << text(r.lines);
    }
}

TEST(Headless, TheSimulatorRefusesModulesItsFileDoesNotHave)
{
    bb::test::SimProcess slave(TOLVIK_SIM_PATH, {"--gsd", TOLVIK_TEST_GSD_DIR "/remote_io.gsd", "--plug", "DI 16x"});
    EXPECT_TRUE(slave.process().waitForFinished(5000));
    EXPECT_EQ(slave.process().exitCode(), 64);  // "Configuration not in file" on its error output
}
