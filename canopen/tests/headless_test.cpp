// `brisel --headless` as a real process against can-sim: a whole session (NMT
// start, SDO read, write, read back and an abort, a raw frame) with its lines in
// order, the simulator's capture of it judged by tshark, and the refusals.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTime>

#include "canopen/tests/brisel_fixture.h"
#include "common/testing/headless_process.h"
#include "common/testing/pcap_judge.h"

using bb::test::runHeadless;
using brisel::test::Sim;

namespace {

// Milliseconds since midnight of a list line's time field (hh:mm.ss,zzz).
int stampMs(const QString& line, int field)
{
    const QTime t = QTime::fromString(line.section(';', field, field), "hh:mm.ss,zzz");
    return t.msecsSinceStartOfDay();
}

}  // namespace

TEST(BriselHeadless, AWholeSessionInTheOrderGivenAndTsharkAcceptsItsCapture)
{
    QTemporaryDir dir;
    const QString pcap = dir.filePath("brisel.pcap");
    Sim sim({"--node", "5", "--heartbeat-ms", "500", "--pcap", pcap});
    ASSERT_TRUE(sim.path().startsWith("/dev/"));
    const auto run = runHeadless(BRISEL_PATH, {"--port", sim.path(), "--node", "05", "--nmt-start",
                                               "--sdo-read", "1018:01", "--sdo-write", "2001:00:34 12",
                                               "--sdo-read", "2001:00", "--sdo-read", "3000:00",
                                               "--send", "\\h55\\", "--for", "0.4"});
    sim.stop();
    ASSERT_EQ(run.status, 0) << run.lines.join('\n').toStdString();
    const QString all = run.lines.join('\n');

    EXPECT_EQ(run.kind("sdo"), (QStringList{"sdo;BB 00 00 00 ;ok", "sdo;00 00 00 00 ;ok", "sdo;34 12 ;ok",
                                            "sdo;00 00 02 06 ;abort"}))
        << all.toStdString();
    EXPECT_EQ(run.kind("state"),
              (QStringList{"state;Error during SDO-Transfer",
                           "state;Abort code 0602 0000 at 3000:00: Object does not exist in the object dictionary"}));
    EXPECT_TRUE(run.kind("error").isEmpty()) << all.toStdString();

    // What went out, in the order given: pre-operational, start 1000 ms later, the
    // four SDO requests, then the raw frame to 205.
    QStringList tx;
    for (const QString& l : run.kind("frame"))
        if (l.startsWith("frame;tx;"))
            tx << l;
    ASSERT_EQ(tx.size(), 7) << all.toStdString();
    EXPECT_TRUE(tx[0].endsWith(";000;2;80 00 "));
    EXPECT_TRUE(tx[1].endsWith(";000;2;01 00 "));
    EXPECT_GE(stampMs(tx[1], 2) - stampMs(tx[0], 2), 1000);
    EXPECT_TRUE(tx[2].endsWith(";605;8;40 18 10 01 00 00 DF 16 "));
    EXPECT_TRUE(tx[3].endsWith(";605;8;2B 01 20 00 34 12 00 00 "));
    EXPECT_TRUE(tx[6].endsWith(";205;1;55 ")) << tx[6].toStdString();
    // Each SDO answer is printed before the request that follows it, as on the line:
    // request and answer alternate.
    QStringList sdoFrames;
    for (const QString& l : run.kind("frame"))
        if (l.contains(";605;") || l.contains(";585;"))
            sdoFrames << l.section(';', 1, 1) + ':' + l.section(';', 3, 3);
    EXPECT_EQ(sdoFrames.join(' '), "tx:605 rx:585 tx:605 rx:585 tx:605 rx:585 tx:605 rx:585") << all.toStdString();
    ASSERT_EQ(run.kind("out").size(), 1);
    EXPECT_TRUE(run.kind("out")[0].endsWith(";1;55 "));

    // The node went operational: its TPDO1 is in the input list, last with the byte sent.
    const QStringList in = run.kind("in");
    ASSERT_FALSE(in.isEmpty()) << all.toStdString();
    for (const QString& l : in)
        EXPECT_EQ(l.section(';', 2, 3), "185;8");
    EXPECT_TRUE(in.last().endsWith(";55 00 00 00 00 00 00 00 ")) << all.toStdString();
    // Every received frame is on the Network lines, the heartbeats too (none in the input list).
    EXPECT_NE(all.indexOf(QRegularExpression("frame;rx;[^;]+;705;1;(7F|05) ")), -1) << all.toStdString();

    QString judge;
    if (const QString why = bb::test::pcapJudgeMissing({PCAP_JUDGE_CANDIDATES}, &judge); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // Frame 1: the boot-up; 2: our pre-operational command (heartbeats come between
    // the later ones at their own pace).
    p.start("python3", {judge, "canopen", pcap, "--expect", "1:canopen.nmt_guard.state=0x00", "--expect",
                        "2:canopen.nmt_ctrl.cd=0x80"});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString out = QString::fromUtf8(p.readAll());
    EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
    EXPECT_EQ(out.count("Initiate upload response"), 2) << out.toStdString();
    EXPECT_EQ(out.count("Initiate download response"), 1) << out.toStdString();
    EXPECT_EQ(out.count("Abort transfer"), 1) << out.toStdString();
}

TEST(BriselHeadless, RefusalsEndWithTheirStatusAndWords)
{
    Sim sim({"--node", "1", "--heartbeat-ms", "0"});
    // A plain file exists but is no serial device: the port's own reason does not
    // name it, the error does.
    QTemporaryDir dir;
    QFile plain(dir.filePath("not-a-tty"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    struct Case {
        QStringList args;
        int status;
        QString error;
    };
    const Case cases[] = {
        {{"--port", "/dev/brisel-no-such-port"}, 3, "error;Port /dev/brisel-no-such-port cannot be opened: "},
        {{"--port", plain.fileName()}, 3, "error;Port " + plain.fileName() + " cannot be opened: "},
        {{"--port", "COM99"}, 3, "error;Port COM99 does not exist"},
        {{"--node", "80"}, 64, "--node: "},
        {{"--bogus"}, 64, "error;Unknown option 'bogus'"},
        {{"--node"}, 64, "error;Missing value after '--node'"},
        {{"--cob-id", "1201"}, 64, "--cob-id: "},
        {{"--sdo-read", "1018"}, 64, "error;--sdo-read needs INDEX:SUB"},
        {{"--send", "123456789", "--for", "0"}, 2, "error;wrong data length"},
        // No node 02 on the bus: the read ends after its wait, in plain words.
        {{"--node", "02", "--sdo-read", "1018:01", "--for", "0"}, 0, "error;No SDO response from node 02"},
    };
    for (const Case& c : cases) {
        QStringList args = c.args;
        if (!args.contains("--port"))
            args = QStringList{"--port", sim.path()} + args;
        const auto run = runHeadless(BRISEL_PATH, args);
        EXPECT_EQ(run.status, c.status) << c.args.join(' ').toStdString();
        ASSERT_EQ(run.kind("error").size(), 1) << run.lines.join('\n').toStdString();
        EXPECT_TRUE(run.kind("error")[0].contains(c.error)) << run.lines.join('\n').toStdString();
        EXPECT_TRUE(run.kind("out").isEmpty());
    }
}

// Segmented transfers against the node: the 20-character device name, a 100-byte
// DOMAIN written and read back byte for byte, a write to a read-only object refused
// by the node, and the capture judged by tshark.
TEST(BriselHeadless, LongValuesAreReadAndWrittenInSegmentsByteForByte)
{
    QTemporaryDir dir;
    const QString pcap = dir.filePath("segmented.pcap");
    Sim sim({"--node", "5", "--heartbeat-ms", "0", "--pcap", pcap});
    QStringList domain;
    for (int i = 0; i < 100; ++i)
        domain << QStringLiteral("%1").arg(i * 7 % 256, 2, 16, QChar('0')).toUpper();
    const QString domainText = domain.join(' ');
    const auto run = runHeadless(BRISEL_PATH, {"--port", sim.path(), "--node", "05", "--sdo-read", "1008:00",
                                               "--sdo-write", "2200:00:" + domainText, "--sdo-read", "2200:00",
                                               "--sdo-write", "1008:00:41 42 43 44 45", "--for", "0"});
    sim.stop();
    const QString all = run.lines.join('\n');
    ASSERT_EQ(run.status, 0) << all.toStdString();
    EXPECT_EQ(run.kind("sdo"),
              (QStringList{"sdo;42 75 73 62 65 6E 63 68 20 43 41 4E 6F 70 65 6E 20 73 69 6D ;ok",  // "Busbench CANopen sim"
                           "sdo;00 00 00 00 ;ok", "sdo;" + domainText + " ;ok", "sdo;02 00 01 06 ;abort"}))
        << all.toStdString();
    EXPECT_TRUE(run.kind("error").isEmpty()) << all.toStdString();
    EXPECT_EQ(run.kind("state").value(1),
              "state;Abort code 0601 0002 at 1008:00: Attempt to write a read only object");

    QString judge;
    if (const QString why = bb::test::pcapJudgeMissing({PCAP_JUDGE_CANDIDATES}, &judge); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("python3", {judge, "canopen", pcap});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString out = QString::fromUtf8(p.readAll());
    EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(" 0 failed")) << out.toStdString();
}

// A node whose upload segments carry the wrong toggle: the read is aborted with
// 0503 0000 in words, and the abort goes to the node.
TEST(BriselHeadless, AWrongToggleIsAbortedWithItsCodeAndWords)
{
    Sim sim({"--node", "5", "--heartbeat-ms", "0", "--sdo-toggle-fault"});
    const auto run = runHeadless(BRISEL_PATH, {"--port", sim.path(), "--node", "05", "--sdo-read", "1008:00",
                                               "--sdo-read", "1018:01", "--for", "0"});
    sim.stop();
    const QString all = run.lines.join('\n');
    ASSERT_EQ(run.status, 0) << all.toStdString();
    EXPECT_EQ(run.kind("sdo"), (QStringList{"sdo;00 00 03 05 ;abort", "sdo;BB 00 00 00 ;ok"})) << all.toStdString();
    EXPECT_EQ(run.kind("state"), (QStringList{"state;Error during SDO-Transfer",
                                              "state;Abort code 0503 0000 at 1008:00: Toggle bit not alternated"}));
    EXPECT_NE(all.indexOf(QRegularExpression("frame;tx;[^;]+;605;8;80 08 10 00 00 00 03 05 ")), -1)
        << all.toStdString();
}

// With the node's EDS: each result names its object and shows its value by the data
// type, a typed value is written by its data type (a long one in segments), and an
// object the file does not hold keeps the three fields with an empty fourth.
TEST(BriselHeadless, WithAnEdsResultsShowNameAndValueAndTypedValuesAreWritten)
{
    Sim sim({"--node", "5", "--heartbeat-ms", "0"});
    const QString eds = QStringLiteral(BRISEL_TEST_DATA "/sim_node.eds");
    const auto run = runHeadless(BRISEL_PATH, {"--port", sim.path(), "--node", "05", "--eds", eds, "--sdo-read",
                                               "1008:00", "--sdo-read", "1018:01", "--sdo-write", "1017:00:=0x7530",
                                               "--sdo-read", "1017:00", "--sdo-write", "2000:00:=-7", "--sdo-read",
                                               "2000:00", "--sdo-write", "2200:00:=01 02 03 04 05 06 07 08 09",
                                               "--sdo-read", "2200:00", "--sdo-read", "3000:00", "--for", "0"});
    sim.stop();
    const QString all = run.lines.join('\n');
    ASSERT_EQ(run.status, 0) << all.toStdString();
    EXPECT_EQ(run.kind("sdo"),
              (QStringList{
                  "sdo;42 75 73 62 65 6E 63 68 20 43 41 4E 6F 70 65 6E 20 73 69 6D ;ok;"
                  "Manufacturer device name = Busbench CANopen sim",
                  "sdo;BB 00 00 00 ;ok;Vendor-ID = 0x000000BB",
                  "sdo;00 00 00 00 ;ok;Producer heartbeat time = 0x7530",
                  "sdo;30 75 ;ok;Producer heartbeat time = 0x7530",
                  "sdo;00 00 00 00 ;ok;Set point = -7",
                  "sdo;F9 ;ok;Set point = -7",
                  "sdo;00 00 00 00 ;ok;Recipe = 01 02 03 04 05 06 07 08 09",
                  "sdo;01 02 03 04 05 06 07 08 09 ;ok;Recipe = 01 02 03 04 05 06 07 08 09",
                  "sdo;00 00 02 06 ;abort;",
              }))
        << all.toStdString();
    // The typed writes went out by their type's size: 2 bytes, 1 byte, then in segments.
    EXPECT_NE(all.indexOf(QRegularExpression("frame;tx;[^;]+;605;8;2B 17 10 00 30 75 00 00 ")), -1) << all.toStdString();
    EXPECT_NE(all.indexOf(QRegularExpression("frame;tx;[^;]+;605;8;2F 00 20 00 F9 00 00 00 ")), -1) << all.toStdString();
    EXPECT_NE(all.indexOf(QRegularExpression("frame;tx;[^;]+;605;8;21 00 22 00 09 00 00 00 ")), -1) << all.toStdString();
}

// Typed writes the EDS refuses end the run before anything is sent, in words.
TEST(BriselHeadless, ATypedWriteTheEdsRefusesSendsNothing)
{
    Sim sim({"--node", "5", "--heartbeat-ms", "0"});
    QTemporaryDir dir;
    const QString eds = QStringLiteral(BRISEL_TEST_DATA "/sim_node.eds");
    const QString broken = dir.filePath("broken.eds");
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[1000]\nParameterName=Device type\nAccessType=ro\n");
    }
    const struct {
        QStringList args;
        QString error;
    } cases[] = {
        {{"--eds", eds, "--sdo-write", "1008:00:=Other name"},
         "error;--sdo-write: 1008:00 Manufacturer device name is constant"},
        {{"--eds", eds, "--sdo-write", "1018:01:=1"}, "error;--sdo-write: 1018:01 Vendor-ID is read only"},
        {{"--eds", eds, "--sdo-write", "2000:00:=101"},
         "error;--sdo-write: 2000:00 Set point: 101 is above the high limit 100"},
        {{"--eds", eds, "--sdo-write", "1017:00:=70000"},
         "error;--sdo-write: 1017:00 Producer heartbeat time: value out of range for UNSIGNED16 (0 to 65535)"},
        {{"--sdo-write", "1017:00:=1000"}, "error;--sdo-write INDEX:SUB:=VALUE needs --eds FILE"},
        {{"--eds", broken}, "error;--eds: " + broken + ": line 1: [1000] has no DataType"},
    };
    for (const auto& c : cases) {
        const auto run = runHeadless(BRISEL_PATH, QStringList{"--port", sim.path(), "--node", "05", "--for", "0"} + c.args);
        EXPECT_EQ(run.status, 64) << c.args.join(' ').toStdString();
        EXPECT_EQ(run.kind("error"), QStringList{c.error}) << run.lines.join('\n').toStdString();
        EXPECT_TRUE(run.kind("frame").isEmpty()) << run.lines.join('\n').toStdString();
    }
}

// can-sim serving the EDS's dictionary: the names and values Brisel shows come from
// the same file the node was made from.
TEST(BriselHeadless, ANodeMadeFromTheEdsAnswersWithItsDefaults)
{
    const QString eds = QStringLiteral(BRISEL_TEST_DATA "/sim_node.eds");
    Sim sim({"--node", "5", "--heartbeat-ms", "0", "--eds", eds});
    const auto run = runHeadless(BRISEL_PATH, {"--port", sim.path(), "--node", "05", "--eds", eds, "--sdo-read",
                                               "1008:00", "--sdo-read", "100A:00", "--sdo-read", "1400:01",
                                               "--sdo-read", "1017:00", "--for", "0"});
    sim.stop();
    const QString all = run.lines.join('\n');
    ASSERT_EQ(run.status, 0) << all.toStdString();
    EXPECT_EQ(run.kind("sdo"),
              (QStringList{"sdo;42 75 73 62 65 6E 63 68 20 43 41 4E 6F 70 65 6E 20 73 69 6D ;ok;"
                           "Manufacturer device name = Busbench CANopen sim",
                           "sdo;;ok;Manufacturer software version = ",  // no default: an empty string
                           "sdo;05 02 00 00 ;ok;COB-ID used by RPDO = 0x00000205",
                           // the heartbeat time stays can-sim's own --heartbeat-ms
                           "sdo;00 00 ;ok;Producer heartbeat time = 0x0000"}))
        << all.toStdString();
}
