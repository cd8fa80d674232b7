// `sarvik --headless` end to end: the real program against the simulator and
// against socat, read through its standard output.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "common/tests/headless_process.h"
#include "pty_pair.h"
#include "common/testing/qt_print.h"

namespace {

using sarvik_test::PtyPair;
using sarvik_test::waitUntil;

using RunResult = bb::test::HeadlessRun;

RunResult runSarvik(const QStringList& args)
{
    return bb::test::runHeadless(QStringLiteral(SARVIK_PATH), args);
}

// A telegram line's length and hex fields.
int lengthOf(const QString& line)
{
    return line.section(';', 2, 2).toInt();
}
QString hexOf(const QString& line)
{
    return line.section(';', 3);
}

struct Sim {
    QProcess process;
    QString path;
    explicit Sim(const QStringList& args)
    {
        process.start(QStringLiteral(SARVIK_SIM_PATH), args + QStringList{"--quiet"});
        if (process.waitForStarted(5000) && waitUntil([&] { return process.canReadLine(); }))
            path = QString::fromLocal8Bit(process.readLine().trimmed());
    }
    ~Sim()
    {
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
    }
};

TEST(Headless, SendsAndReceivesThroughTheSimulator)
{
    Sim sim({"--delay-ms", "0"});
    ASSERT_FALSE(sim.path.isEmpty());
    const RunResult r = runSarvik({"--port", sim.path, "--send", "Hello\\h0D\\", "--for", "0.6"});
    ASSERT_EQ(r.status, 0) << r.lines.join('\n').toStdString();
    EXPECT_EQ(r.kind("echo"), QStringList{"echo;48 65 6C 6C 6F 0D "});
    ASSERT_EQ(r.kind("out").size(), 1);
    EXPECT_EQ(hexOf(r.kind("out")[0]), "48 65 6C 6C 6F 0D ");
    ASSERT_EQ(r.kind("in").size(), 1) << r.lines.join('\n').toStdString();
    EXPECT_EQ(lengthOf(r.kind("in")[0]), 6);
    EXPECT_EQ(hexOf(r.kind("in")[0]), "48 65 6C 6C 6F 0D ");
}

TEST(Headless, UnsolicitedTelegramsAreCutBySilence)
{
    // Every 200 ms the simulator sends 3 bytes; with d = 1 each is one telegram.
    Sim sim({"--periodic-ms", "200", "--periodic", "\\h01\\\\h02\\\\h03\\"});
    ASSERT_FALSE(sim.path.isEmpty());
    const RunResult r = runSarvik({"--port", sim.path, "--delay-index", "1", "--for", "1.1"});
    ASSERT_EQ(r.status, 0);
    const QStringList in = r.kind("in");
    ASSERT_GE(in.size(), 3);
    for (const QString& l : in)
        EXPECT_EQ(hexOf(l), "01 02 03 ") << l.toStdString();
}

TEST(Headless, RejectedLinesAndUnopenablePorts)
{
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    struct Case { QStringList args; int status; QString line; };
    const Case cases[] = {
        {{"--port", pty.path(), "--send", "abc\\"}, 2, "echo;Error in user data"},
        {{"--port", pty.path(), "--send", "\\256\\"}, 2, "echo;"},
        {{"--port", "/dev/sarvik-no-such-port", "--send", "A"}, 3, "error;Error setting Port Options: /dev/sarvik-no-such-port: No such file or directory"},
        {{"--port", "COM", "--send", "A"}, 3, "error;Error setting Port Options: COM: no such serial port"},
    };
    for (const Case& c : cases) {
        const RunResult r = runSarvik(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.lines.contains(c.line)) << r.lines.join('\n').toStdString();
        EXPECT_TRUE(r.kind("out").isEmpty());
    }
}

// Faulty command lines end before any port opens, with the usage status and the
// first fault in the order the options are checked; "offline" opens nothing.
TEST(Headless, UsageFaultsAndOfflineOpenNoPort)
{
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    struct Case { QStringList args; int status; QString line; };
    const Case cases[] = {
        {{"--port", pty.path(), "--every", "50", "--send", "A"}, 64, "error;--every and --count go together"},
        {{"--port", pty.path(), "--delay-index", "6"}, 64, "error;--delay-index needs a number from 0 to 5"},
        {{"--port", pty.path(), "--delay-index", "x"}, 64, "error;--delay-index needs a number from 0 to 5"},
        {{"--delay-index", "9", "--parity", "high"}, 64, "error;--delay-index needs a number from 0 to 5"},
        {{"--port", pty.path(), "--parity", "high"}, 64, "error;--parity is none, even, odd, mark or space"},
        {{"--parity", "high"}, 64, "error;--parity is none, even, odd, mark or space"},
        {{"--send", "A"}, 64, "error;--port is needed"},
        {{"--port", pty.path(), "--baud", "1e308"}, 64, "error;--baud needs a number above 0, --databits 5 to 8, --stopbits 1 or 2"},
        {{"--port", pty.path(), "--baud", "-9600"}, 64, "error;--baud needs a number above 0, --databits 5 to 8, --stopbits 1 or 2"},
        {{"--port", pty.path(), "--databits", "nan"}, 64, "error;--baud needs a number above 0, --databits 5 to 8, --stopbits 1 or 2"},
        {{"--port", pty.path(), "--stopbits", "3"}, 64, "error;--baud needs a number above 0, --databits 5 to 8, --stopbits 1 or 2"},
        {{"--port", pty.path(), "--for", "nan"}, 64, "error;--for needs a number of seconds from 0 to 2147"},
        {{"--port", "offline", "--send", "A"}, 3, "error;Port not open"},
    };
    for (const Case& c : cases) {
        const RunResult r = runSarvik(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.join(' ').toStdString();
        EXPECT_EQ(r.lines, QStringList{c.line}) << c.args.join(' ').toStdString();
    }
}

// The gateway's end of the line goes away mid-run: the run ends at once with the
// transport status instead of running on (and spinning) to --for.
TEST(Headless, AHungUpLineEndsTheRunWithTheTransportStatus)
{
    auto sim = std::make_unique<Sim>(QStringList{"--delay-ms", "0"});
    ASSERT_FALSE(sim->path.isEmpty());
    QProcess sarvik;
    sarvik.start(QStringLiteral(SARVIK_PATH), {"--headless", "--port", sim->path, "--send", "A", "--for", "20"});
    ASSERT_TRUE(sarvik.waitForStarted(5000));
    QByteArray output;
    ASSERT_TRUE(waitUntil([&] {
        output += sarvik.readAllStandardOutput();
        return output.contains("\nin;") || output.startsWith("in;");
    })) << output.toStdString();
    sim.reset();  // the simulator ends: its end of the pseudo-terminal closes
    ASSERT_TRUE(sarvik.waitForFinished(5000)) << "still running after the hang-up";
    output += sarvik.readAllStandardOutput();
    EXPECT_EQ(sarvik.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sarvik.exitCode(), 3);
    EXPECT_TRUE(output.contains("error;The port hung up or failed to read\n")) << output.toStdString();
}

TEST(Headless, RepeatedSendsEchoedBySocatArriveComplete)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString link = dir.filePath("port");
    QProcess socat;
    socat.start("socat", {QStringLiteral("PTY,link=%1,raw,echo=0").arg(link), "EXEC:cat"});
    if (!socat.waitForStarted(5000))
        GTEST_SKIP() << "socat is not installed";
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(link); }));
    const QString device = QFileInfo(link).canonicalFilePath();

    const RunResult r = runSarvik({"--port", device, "--delay-index", "0", "--send", "\\h00\\abc", "--send", "XYZ\\h0A\\",
                             "--every", "60", "--count", "6", "--for", "0.8"});
    socat.terminate();
    socat.waitForFinished(5000);
    ASSERT_EQ(r.status, 0) << r.lines.join('\n').toStdString();
    const QStringList out = r.kind("out");
    ASSERT_EQ(out.size(), 8);  // two lines, then six repeats cycling through them
    EXPECT_EQ(hexOf(out[2]), "00 61 62 63 ");
    EXPECT_EQ(hexOf(out[3]), "58 59 5A 0A ");
    int sent = 0, received = 0;
    QString sentHex, receivedHex;
    for (const QString& l : out) {
        sent += lengthOf(l);
        sentHex += hexOf(l);
    }
    for (const QString& l : r.kind("in")) {
        received += lengthOf(l);
        receivedHex += hexOf(l);
    }
    EXPECT_EQ(received, sent);
    EXPECT_EQ(receivedHex, sentHex);
}

}  // namespace
