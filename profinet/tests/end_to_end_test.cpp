// Holvast end to end: `holvast --headless` in one network namespace, holvast-sim on
// the far end of a veth pair in another. The whole session (scan, Set IP and name,
// Connect/PrmEnd/ApplicationReady, cyclic data both ways, an alarm, silence with the
// watchdog and the automatic restart) runs over real raw Ethernet and real UDP, and
// the device's capture of it is judged by tshark.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "common/testing/sim_process.h"
#include "profinet/tests/veth_network.h"

namespace {

using holvast::test::VethNetwork;

struct ToolRun {
    int status = -1;  // -1: killed at the time limit
    QStringList lines;
    QString all() const { return lines.join('\n'); }
    int count(const QString& line) const { return int(lines.count(line)); }
};

// `holvast --headless args...` inside the controller's namespace, bounded in time.
ToolRun RunHolvast(const QString& ns, const QStringList& args, int timeoutMs, const QStringList& prefix = {})
{
    QProcess p;
    p.start("ip", VethNetwork::inNamespace(ns, prefix.isEmpty() ? QStringLiteral(HOLVAST_PATH) : prefix.first(),
                                           prefix.mid(1) + (prefix.isEmpty() ? QStringList{} : QStringList{HOLVAST_PATH}) +
                                               QStringList{"--headless"} + args));
    ToolRun r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
    } else {
        r.status = p.exitCode();
    }
    r.lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    return r;
}

QString JudgeCapture(const QString& file)
{
    if (QProcess::execute("sh", {"-c", "command -v tshark > /dev/null"}) != 0)
        return QStringLiteral("skip: tshark is missing");
    QString judge;
    for (const char* c : {PCAP_JUDGE_CANDIDATES})
        if (QFile::exists(c))
            judge = c;
    if (judge.isEmpty())
        return QStringLiteral("skip: pcap_judge.py not found beside the source tree");
    QProcess p;
    p.start("python3", {judge, "profinet", file});
    p.waitForFinished(60000);
    const QString report = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    return p.exitCode() == 0 && report.contains(QLatin1String(" 0 failed")) ? QString() : report;
}

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString why = VethNetwork::unavailableReason();
        if (!why.isEmpty())
            GTEST_SKIP() << "Holvast end-to-end tests skipped: " << why.toStdString();
        net = std::make_unique<VethNetwork>();
        ASSERT_TRUE(net->ok()) << net->error().toStdString();
    }
    std::unique_ptr<bb::test::SimProcess> startSim(const QStringList& args)
    {
        auto sim = std::make_unique<bb::test::SimProcess>(
            "ip", VethNetwork::inNamespace(net->deviceNs(), HOLVAST_SIM_PATH,
                                           QStringList{"--interface", VethNetwork::deviceIf()} + args));
        EXPECT_TRUE(sim->waitForLine("ready;", 5000)) << sim->lines().join('\n').toStdString();
        return sim;
    }
    // The waits that only pace a person are cut short (--short-waits).
    ToolRun holvast(const QStringList& args, int timeoutMs = 60000)
    {
        return RunHolvast(net->controllerNs(),
                          QStringList{"--adapter", VethNetwork::controllerIf(), "--short-waits"} + args, timeoutMs);
    }

    std::unique_ptr<VethNetwork> net;
};

TEST_F(EndToEnd, ScanSetConnectCyclicAlarmWatchdogRestartCaptured)
{
    QTemporaryDir dir;
    const QString capture = dir.filePath("session.pcap");
    // A device as it comes from the shelf: another name, no address yet.
    auto sim = startSim({"--name", "nexilus-pn-2", "--no-ip", "--alarm-after", "1", "--silent-after", "2",
                         "--silent-for", "3", "--capture", capture});
    const QString mac = sim->lines().first().section(';', 2, 2);

    const ToolRun r = holvast({"--name", "nexilus-pn", "--set-ip", "172.16.48.233/255.255.255.0/172.16.48.233",
                           "--set-name", "nexilus-pn", "--signal", "--send", "ABCDEFGH", "--for", "9"});
    EXPECT_EQ(r.status, 0) << r.all().toStdString();
    // The scan found the device as it was.
    EXPECT_EQ(r.count("dcp;" + mac + ";nexilus-pn-2;0.0.0.0;002A;0101"), 1) << r.all().toStdString();
    EXPECT_TRUE(sim->waitForLine("dcp;ip;172.16.48.233;255.255.255.0;172.16.48.233", 1000));
    EXPECT_GE(sim->indexOf("dcp;name;nexilus-pn"), 0);
    EXPECT_GE(sim->indexOf("dcp;signal"), 0);
    // Start: found by its new name, connected; outputs reach it and come back.
    EXPECT_EQ(r.count("state;Name Ok"), 2) << "once at Start, once at the restart";
    EXPECT_EQ(r.count("state;Connected - Running"), 2);
    EXPECT_EQ(r.lines.filter(QRegularExpression("^out;.*;8;41 42 43 44 45 46 47 48 $")).size(), 1);
    EXPECT_EQ(r.lines.filter(QRegularExpression("^in;.*;8;41 42 43 44 45 46 47 48 $")).size(), 1)
        << "the echo is shown once; the same inputs after the restart add no entry";
    // The alarm was acknowledged by transport and application: the device closed it.
    EXPECT_EQ(r.count("state;RTA-Alarm received"), 1);
    EXPECT_GE(sim->indexOf("alarm;closed"), 0) << sim->lines().join('\n').toStdString();
    // Silence: the watchdog dropped the relation, the restart brought it back.
    EXPECT_EQ(r.count("state;Device timed out"), 1);
    const int firstRun = sim->indexOf("ar;running;1");
    ASSERT_GE(firstRun, 0);
    EXPECT_GE(sim->indexOf("ar;running;1", firstRun + 1), 0) << "Stop inside the restart reset the session key";
    EXPECT_GE(sim->indexOf("silent;off"), 0);

    sim.reset();  // flushes nothing more: the capture is written as it goes
    const QString verdict = JudgeCapture(capture);
    if (verdict.startsWith("skip:"))
        GTEST_SKIP() << verdict.toStdString();
    EXPECT_TRUE(verdict.isEmpty()) << verdict.toStdString();
}

TEST_F(EndToEnd, TaggedDeviceWithModuleDifference)
{
    auto sim = startSim({"--tagged", "--module-diff"});
    const ToolRun wrongIp = holvast({"--ip", "172.16.48.99", "--for", "2"});
    EXPECT_EQ(wrongIp.status, 3);
    EXPECT_EQ(wrongIp.count("error;the device has the address 172.16.48.233, not 172.16.48.99"), 1) << wrongIp.all().toStdString();
    const ToolRun r = holvast({"--ip", "172.16.48.233", "--send", "12345678", "--for", "2"});
    EXPECT_EQ(r.status, 0) << r.all().toStdString();
    EXPECT_EQ(r.count("state;slot 1: the device has no module 0x00080000"), 1) << r.all().toStdString();
    EXPECT_EQ(r.count("state;slot 2: wrong submodule"), 1);
    EXPECT_EQ(r.lines.filter(QRegularExpression("^in;.*;8;31 32 33 34 35 36 37 38 $")).size(), 1)
        << "tagged input frames are read past their tag";
}

TEST_F(EndToEnd, RefusedConnectEndsWithStatus3AndTheStepInWords)
{
    auto sim = startSim({"--refuse-connect", "DB810207"});
    const ToolRun r = holvast({"--for", "20"});
    EXPECT_EQ(r.status, 3) << r.all().toStdString();
    EXPECT_EQ(r.count("state;Connect failed: error code 0xDB (connect), decode 0x81 (PNIO), code 1 0x02 "
                      "(faulty IOCRBlockReq), code 2 0x07 (parameter 7)"),
              6);
    EXPECT_EQ(r.count("error;no cyclic exchange: the application relation did not start"), 1);
}

// A scan that nobody answers has failed, and says so.
TEST_F(EndToEnd, SilentNetworkScanOnlyFindsNothing)
{
    const ToolRun r = holvast({"--scan-only"}, 30000);
    EXPECT_EQ(r.status, 3) << r.all().toStdString();
    EXPECT_TRUE(r.lines.filter(QRegularExpression("^dcp;")).isEmpty());
    EXPECT_EQ(r.count("state;No device found"), 1) << r.all().toStdString();
    EXPECT_EQ(r.lines.last(), "error;no station answered the scan");
}

// --in 600 --out 0 run as the window's Data Size fields would have them: 512 and 1,
// each said in a state line; the device echoes the one output byte into 512 inputs.
TEST_F(EndToEnd, DataSizesOutsideTheRangeAreTakenAsTheWindowTakesThem)
{
    auto sim = startSim({});
    const ToolRun r = holvast({"--in", "600", "--out", "0", "--send", "A", "--for", "2"});
    EXPECT_EQ(r.status, 0) << r.all().toStdString();
    EXPECT_EQ(r.lines.mid(0, 2), (QStringList{"state;--in 600 lowered to 512: data sizes are 1..512",
                                              "state;--out 0 raised to 1: data sizes are 1..512"}))
        << r.all().toStdString();
    EXPECT_EQ(r.lines.filter(QRegularExpression("^out;.*;1;41 $")).size(), 1) << r.all().toStdString();
    EXPECT_EQ(r.lines.filter(QRegularExpression("^in;.*;512;41 00 00 ")).size(), 1) << r.all().toStdString();
}

// A line of another length than --out is refused once the relation runs, as the
// window's Send is, and ends the run with status 2.
TEST_F(EndToEnd, LineOfAnotherLengthEndsWithStatus2)
{
    auto sim = startSim({});
    const ToolRun r = holvast({"--send", "AB", "--for", "2"});
    EXPECT_EQ(r.status, 2) << r.all().toStdString();
    EXPECT_EQ(r.count("error;wrong data length (2<>8)"), 1) << r.all().toStdString();
    EXPECT_EQ(r.count("state;Connected - Running"), 1) << "refused only once the relation runs";
    EXPECT_TRUE(r.lines.filter(QRegularExpression("^out;")).isEmpty());
}

// A --for shorter than Start needs ends with the time that ran out, not with a
// relation that "did not start", and says how long Start takes.
TEST_F(EndToEnd, ShortForSaysTheTimeRanOutAndWhatStartNeeds)
{
    auto sim = startSim({});
    const ToolRun r = holvast({"--for", "0.1"});
    EXPECT_EQ(r.status, 3) << r.all().toStdString();
    EXPECT_EQ(r.count("error;no cyclic exchange: the time ran out after 0.1 s (--for) while the application "
                      "relation was starting; Start needs about 0.15 s after the scan before it connects "
                      "(give --for 2 or more)"),
              1)
        << r.all().toStdString();
    EXPECT_EQ(r.count("error;no cyclic exchange: the application relation did not start"), 0);
}

// A station's name is its own bytes: a terminal's escape sequence, a line break and
// the field separator stay inside the name's field of one `dcp;` line.
TEST_F(EndToEnd, StationNameIsEscapedInItsDcpLine)
{
    auto sim = startSim({"--name", "\x1b[2J;x\ny\\z\x7f", "--no-ip"});
    const QString mac = sim->lines().first().section(';', 2, 2);
    const ToolRun r = holvast({"--scan-only"}, 30000);
    EXPECT_EQ(r.count("dcp;" + mac + ";\\x1b[2J\\x3bx\\x0ay\\x5cz\\x7f;0.0.0.0;002A;0101"), 1) << r.all().toStdString();
    EXPECT_FALSE(r.all().contains(QChar(0x1b)));
    EXPECT_TRUE(r.lines.filter(QRegularExpression("^y")).isEmpty()) << "no line begins inside the name";
}

TEST_F(EndToEnd, RawAccessNeedsCapNetRawAloneAndItsLackNamesTheGrantCommand)
{
    // The capabilities taken away as a user without them would lack them.
    auto withoutCaps = [&](const QString& caps) {
        return RunHolvast(net->controllerNs(), {"--adapter", VethNetwork::controllerIf(), "--scan-only", "--short-waits"},
                          20000, {"setpriv", "--bounding-set", caps, "--inh-caps", "-all"});
    };
    const ToolRun withRaw = withoutCaps("-net_admin");
    // The adapter opened and the scan went out; nobody answers on this wire.
    EXPECT_TRUE(withRaw.all().contains("error;no station answered the scan"))
        << "CAP_NET_ADMIN is not needed: " << withRaw.all().toStdString();
    EXPECT_FALSE(withRaw.all().contains("Cannot Open Adapter"));
    const ToolRun r = withoutCaps("-net_raw,-net_admin");
    EXPECT_EQ(r.status, 3) << r.all().toStdString();
    EXPECT_TRUE(r.all().contains("error;Cannot Open Adapter \"hvc0\"")) << r.all().toStdString();
    EXPECT_TRUE(r.all().contains("setcap cap_net_raw+ep ")) << r.all().toStdString();
}

TEST(EndToEndWithoutNetwork, CommandLineFaultsEndWithStatus64)
{
    for (const QStringList& args : {QStringList{"--adapter", "lo", "--no-such-option"}, QStringList{"--adapter"},
                                    QStringList{"--adapter", "lo", "--in", "eight"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        QProcess p;
        p.start(HOLVAST_PATH, QStringList{"--headless"} + args);
        ASSERT_TRUE(p.waitForFinished(20000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        EXPECT_EQ(p.exitCode(), 64) << out.toStdString();
        EXPECT_TRUE(out.startsWith("error;")) << out.toStdString();
    }
}

TEST(EndToEndWithoutNetwork, UnknownAdapterEndsWithStatus3)
{
    QProcess p;
    p.start(HOLVAST_PATH, {"--headless", "--adapter", "no-such-adapter0", "--scan-only"});
    ASSERT_TRUE(p.waitForFinished(20000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_EQ(p.exitCode(), 3) << out.toStdString();
    EXPECT_TRUE(out.startsWith("error;Cannot Open Adapter \"no-such-adapter0\"")) << out.toStdString();
}

}  // namespace

// The device of a GSDML: three modules connected by their IDs, parameter records
// written, data of two modules each way in their slots, I&M0 read; then a device
// with other modules plugged reports the difference in the file's names.
TEST_F(EndToEnd, GsdmlModulesInTheirSlotsIm0AndModuleDifference)
{
    QTemporaryDir dir;
    const QString capture = dir.filePath("gsdml.pcap");
    auto sim = startSim({"--gsdml", HOLVAST_SIM_GSDML, "--capture", capture});
    const QStringList modules{"--gsdml", HOLVAST_SIM_GSDML, "--module", "1=IDM_30", "--module", "2=IDM_31",
                              "--module", "3=IDM_40"};
    // DO 8 in slot 2 and AO 2x16 in slot 3: five output bytes, echoed into DI 8 and AI 2x16.
    const ToolRun r = holvast(modules + QStringList{"--read-im0", "--send", "Z1234", "--for", "3"});
    EXPECT_EQ(r.status, 0) << r.all().toStdString();
    EXPECT_EQ(r.count("im0;002A;BB-PN-SIM-1;SIM-0001;1;V1.0.0"), 1) << r.all().toStdString();
    EXPECT_EQ(r.lines.filter(QRegularExpression("^out;.*;5;5A 31 32 33 34 $")).size(), 1) << r.all().toStdString();
    EXPECT_EQ(r.lines.filter(QRegularExpression("^in;.*;5;5A 31 32 33 34 $")).size(), 1) << r.all().toStdString();
    EXPECT_TRUE(r.lines.filter(QRegularExpression("^state;slot ")).isEmpty()) << r.all().toStdString();

    // A line of the single-module length is refused: the outputs are all five bytes,
    // whatever --out says.
    const ToolRun shortLine = holvast(modules + QStringList{"--out", "1", "--send", "Z", "--for", "3"});
    EXPECT_EQ(shortLine.status, 2) << shortLine.all().toStdString();
    EXPECT_EQ(shortLine.count("state;--in and --out are not used with --gsdml: the modules give the data lengths "
                              "(5 in, 5 out)"),
              1)
        << shortLine.all().toStdString();
    sim.reset();
    const QString verdict = JudgeCapture(capture);

    auto other = startSim({"--gsdml", HOLVAST_SIM_GSDML, "--plug", "1=IDM_31"});
    const ToolRun diff = holvast({"--gsdml", HOLVAST_SIM_GSDML, "--module", "1=IDM_30", "--module", "2=IDM_31",
                                  "--for", "3"});
    EXPECT_EQ(diff.count("state;slot 1: expected 'DI 8xLogicLevel' (0x30), the device has 'DO 8xLogicLevel' (0x31)"),
              1)
        << diff.all().toStdString();
    EXPECT_EQ(diff.count("state;slot 2: expected 'DO 8xLogicLevel' (0x31), the device has none"), 1);

    // What the command line cannot connect is refused before anything is sent.
    const ToolRun refused = holvast({"--gsdml", HOLVAST_SIM_GSDML, "--module", "1=IDM_40", "--for", "1"});
    EXPECT_EQ(refused.status, 64) << refused.all().toStdString();

    if (verdict.startsWith("skip:"))
        GTEST_SKIP() << verdict.toStdString();
    EXPECT_TRUE(verdict.isEmpty()) << verdict.toStdString();
}
