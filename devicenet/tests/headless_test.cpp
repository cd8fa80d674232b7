// `murvane --headless` end to end: the real program on a pseudo-terminal against
// can-sim's DeviceNet slaves. The line kinds of the contract, fragmented I/O, the
// length check once the slave is open, status 3 for a slave that never opens and a
// port that does not, and tshark's judgement of the capture of a whole session.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>

#include "common/testing/headless_process.h"
#include "common/testing/pcap_judge.h"
#include "devicenet/tests/murvane_sim.h"

using murvane::test::DnSim;

namespace {

bb::test::HeadlessRun runMurvane(const DnSim& sim, const QStringList& args)
{
    return bb::test::runHeadless(QStringLiteral(MURVANE_PATH), QStringList{"--port", sim.path()} + args, 30000);
}

// The fields after the time stamp of a line of this kind ("frame;tx" and the like).
QStringList withoutTime(const QStringList& lines, const QString& kind)
{
    QStringList out;
    for (const QString& l : lines) {
        if (!l.startsWith(kind + ';'))
            continue;
        QStringList f = l.split(';');
        f.removeAt(kind.count(';') + 1);  // hh:mm.ss,zzz
        out << f.join(';');
    }
    return out;
}

std::string dump(const bb::test::HeadlessRun& r) { return r.lines.join('\n').toStdString(); }

}  // namespace

TEST(MurvaneHeadless, OpensPollsAndPrintsEveryKindOfLine)
{
    DnSim sim({"--dn-slave", "5:4:4"});
    ASSERT_TRUE(sim.ok());
    const auto r = runMurvane(sim, {"--mac", "5", "--send", "\\h01\\\\h02\\\\h83\\\\hFF\\", "--for", "2"});
    ASSERT_EQ(r.status, 0) << dump(r);
    EXPECT_TRUE(r.lines.contains("state;Slave 5 added to internal list")) << dump(r);
    EXPECT_TRUE(r.lines.contains("state;Produced Connection Size Slave 5 is 4")) << dump(r);
    EXPECT_TRUE(r.lines.contains("echo;01 02 83 FF ")) << dump(r);
    EXPECT_EQ(withoutTime(r.lines, "out"), QStringList{"out;4;01 02 83 FF "}) << dump(r);
    // The slave echoes the outputs: one Monitor row.
    EXPECT_EQ(withoutTime(r.lines, "in"), QStringList{"in;4;01 02 83 FF "}) << dump(r);
    const QStringList tx = withoutTime(r.lines, "frame;tx");
    const QStringList rx = withoutTime(r.lines, "frame;rx");
    ASSERT_GE(tx.size(), 5) << dump(r);
    EXPECT_EQ(tx[0], "frame;tx;42E;6;00 4B 03 01 03 00 ;Allocate Predefined Master/Slave Connection Set:DeviceNet:Instance=1BOI");
    EXPECT_EQ(tx[4], "frame;tx;42C;7;40 0E 05 02 07 00 00 ;Get Attribute Single:Connection:Instance=2produced connection size");
    EXPECT_TRUE(tx.contains("frame;tx;42D;4;01 02 83 FF ;Master (ID=5) poll command")) << dump(r);
    ASSERT_FALSE(rx.isEmpty());
    EXPECT_EQ(rx[0], "frame;rx;42B;3;00 CB 00 ;SlavesExplizitUnconnectedResponseMessage Slave5");
    EXPECT_TRUE(std::any_of(rx.begin(), rx.end(), [](const QString& l) {
        return l == "frame;rx;3C5;4;01 02 83 FF ;Slave's 5 IO Poll response or COS or Cyclic Acknowledge";
    })) << dump(r);
}

TEST(MurvaneHeadless, FragmentedMessagesShowAsOneMoreFrameLine)
{
    DnSim sim({"--dn-slave", "9:12:20"});
    ASSERT_TRUE(sim.ok());
    const QString twenty = "ABCDEFGHIJKLMNOPQRST";
    const auto r = runMurvane(sim, {"--mac", "9", "--send", twenty, "--for", "2"});
    ASSERT_EQ(r.status, 0) << dump(r);
    EXPECT_EQ(withoutTime(r.lines, "in"), QStringList{"in;12;41 42 43 44 45 46 47 48 49 4A 4B 4C "}) << dump(r);
    const QStringList tx = withoutTime(r.lines, "frame;tx");
    EXPECT_TRUE(tx.contains("frame;tx;44D;20;41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51 52 53 54 ;"
                            "reassembled from 3 fragments: Master (ID=9) poll command"))
        << dump(r);
    const QStringList rx = withoutTime(r.lines, "frame;rx");
    EXPECT_TRUE(rx.contains("frame;rx;3C9;12;41 42 43 44 45 46 47 48 49 4A 4B 4C ;"
                            "reassembled from 2 fragments: Slave's 9 IO Poll response or COS or Cyclic Acknowledge"))
        << dump(r);
}

TEST(MurvaneHeadless, ALineOfTheWrongLengthIsRefusedOnceTheSlaveIsOpen)
{
    DnSim sim({"--dn-slave", "5:4:4"});
    ASSERT_TRUE(sim.ok());
    // The first send goes before the slave is open (unchecked); the repeat comes after.
    const auto r = runMurvane(sim, {"--mac", "5", "--send", "ABC", "--every", "2000", "--count", "1"});
    EXPECT_EQ(r.status, 2) << dump(r);
    EXPECT_EQ(withoutTime(r.lines, "out"), QStringList{"out;3;41 42 43 "}) << dump(r);
    EXPECT_TRUE(r.lines.contains("error;wrong data length (3<>4)")) << dump(r);
}

TEST(MurvaneHeadless, Status3WhenTheSlaveNeverOpensOrThePortDoesNot)
{
    DnSim sim({"--dn-slave", "5:4:4", "--dn-mode", "silent"});
    ASSERT_TRUE(sim.ok());
    const auto silent = runMurvane(sim, {"--mac", "5", "--for", "1.5"});
    EXPECT_EQ(silent.status, 3) << dump(silent);
    EXPECT_TRUE(silent.lines.contains("state;TIMEOUT on Slave 5")) << dump(silent);
    EXPECT_TRUE(silent.lines.contains("error;the slave did not reach Open")) << dump(silent);
    EXPECT_TRUE(silent.kind("in").isEmpty());

    const auto noPort = bb::test::runHeadless(QStringLiteral(MURVANE_PATH), {"--port", "/dev/does-not-exist", "--mac", "5"});
    EXPECT_EQ(noPort.status, 3) << dump(noPort);
    EXPECT_TRUE(std::any_of(noPort.lines.begin(), noPort.lines.end(),
                            [](const QString& l) { return l.startsWith("state;Init Error: /dev/does-not-exist"); }))
        << dump(noPort);

    for (const QStringList& args : {QStringList{"--mac", "5"}, QStringList{"--port", "x", "--mac", "64"},
                                    QStringList{"--port", "x"}}) {
        const auto usage = bb::test::runHeadless(QStringLiteral(MURVANE_PATH), args);
        EXPECT_EQ(usage.status, 64) << args.join(' ').toStdString();
        EXPECT_EQ(usage.kind("error").size(), 1) << dump(usage);
    }
}

TEST(MurvaneHeadless, ALogOnAFullDiskIsOneErrorLineAndStatus3)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    ASSERT_TRUE(QDir(data.path()).mkpath("busbench"));
    ASSERT_TRUE(QFile::link("/dev/full", data.path() + "/busbench/DNLOG.TXT"));
    DnSim sim({"--dn-slave", "5:4:4"});
    ASSERT_TRUE(sim.ok());
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    const auto r = runMurvane(sim, {"--mac", "5", "--log", "--for", "1.5"});
    qunsetenv("XDG_DATA_HOME");
    EXPECT_EQ(r.status, 3) << dump(r);
    // The slave opened all the same; only the log is short.
    EXPECT_TRUE(r.lines.contains("state;Produced Connection Size Slave 5 is 4")) << dump(r);
    const QStringList errors = r.kind("error");
    ASSERT_EQ(errors.size(), 1) << dump(r);
    EXPECT_TRUE(errors[0].startsWith("error;Can not write the log file ")) << dump(r);
    EXPECT_TRUE(errors[0].contains("No space left on device")) << dump(r);
}

TEST(MurvaneHeadless, APortPathFromTheWorkingFolderIsAPort)
{
    DnSim sim({"--dn-slave", "5:4:4"});
    ASSERT_TRUE(sim.ok());
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    ASSERT_TRUE(QFile::link(sim.path(), work.filePath("converter")));
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(work.path()));  // the run starts in the test's working folder
    const auto r = bb::test::runHeadless(QStringLiteral(MURVANE_PATH), {"--port", "./converter", "--mac", "5", "--for", "1.5"});
    QDir::setCurrent(before);
    EXPECT_EQ(r.status, 0) << dump(r);
    EXPECT_TRUE(r.lines.contains("state;COM1 is ./converter")) << dump(r);
    EXPECT_TRUE(r.lines.contains("state;Produced Connection Size Slave 5 is 4")) << dump(r);
}

TEST(MurvaneHeadless, AHangUpEndsTheRunWithOneErrorLineAndStatus3)
{
    DnSim sim({"--dn-slave", "5:4:4"});
    ASSERT_TRUE(sim.ok());
    QProcess p;
    p.start(QStringLiteral(MURVANE_PATH), {"--headless", "--port", sim.path(), "--mac", "5", "--for", "20"});
    ASSERT_TRUE(p.waitForStarted());
    QByteArray out;
    for (int i = 0; i < 100 && !out.contains("Produced Connection Size"); ++i) {
        p.waitForReadyRead(100);
        out += p.readAllStandardOutput();
    }
    ASSERT_TRUE(out.contains("Produced Connection Size")) << out.toStdString();
    sim.stop();
    ASSERT_TRUE(p.waitForFinished(5000));
    out += p.readAllStandardOutput();
    EXPECT_EQ(p.exitCode(), 3) << out.toStdString();
    const QStringList errors = QString::fromUtf8(out).split('\n').filter(QRegularExpression("^error;"));
    EXPECT_EQ(errors, QStringList{QStringLiteral("error;Port %1 is gone: the adapter hung up or was removed").arg(sim.path())})
        << out.toStdString();
}

TEST(MurvaneHeadless, AnUnknownOptionOrAMissingValueIsStatus64WithAndWithoutAWindow)
{
    for (const QStringList& args : {QStringList{"--bogus"}, QStringList{"--port"}, QStringList{"--headless", "--bogus"},
                                    QStringList{"--headless", "--mac", "5", "--port"}}) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");  // a window that did open would need a display
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(MURVANE_PATH), args);
        ASSERT_TRUE(p.waitForFinished(10000)) << args.join(' ').toStdString();
        EXPECT_EQ(p.exitCode(), 64) << args.join(' ').toStdString();
    }
}

TEST(MurvaneHeadless, TsharkTakesEveryFrameOfASessionAsDeviceNet)
{
    DnSim sim({"--dn-slave", "5:12:20"});
    ASSERT_TRUE(sim.ok());
    const auto r = runMurvane(sim, {"--mac", "5", "--send", "twenty bytes of data", "--for", "1.5"});
    ASSERT_EQ(r.status, 0) << dump(r);
    ASSERT_GE(sim.frames().size(), 20u);
    QString judge;
    if (const QString why = bb::test::pcapJudgeMissing({PCAP_JUDGE_CANDIDATES}, &judge); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // Frame 1 is the Allocate to MAC 5 (0x42E = 1070), frame 2 its answer (0x42B = 1067).
    p.start("python3", {judge, "devicenet", sim.capture(), "--expect", "1:can.id=1070", "--expect", "2:can.id=1067"});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString out = QString::fromUtf8(p.readAll());
    EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(" 0 failed")) << out.toStdString();
}
