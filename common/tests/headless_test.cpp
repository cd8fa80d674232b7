#include "common/headless/headless.h"
#include "common/headless/run_headless.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace {

class HeadlessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bb::HeadlessPrinter::setSink([this](const QByteArray& line) { lines << QString::fromUtf8(line); });
    }
    void TearDown() override { bb::HeadlessPrinter::setSink({}); }

    int runWith(bb::HeadlessOptions options, bb::UserDataRule rule = {})
    {
        bb::HeadlessRunner runner(std::move(options), std::move(rule), [this](const QByteArray& b) {
            sent << b;
            bb::HeadlessPrinter::out(b);
        });
        return runner.run();
    }

    QStringList lines;
    QList<QByteArray> sent;
};

TEST_F(HeadlessTest, SendsLinesInOrderAndPrintsEchoAndOut)
{
    bb::HeadlessOptions o;
    o.sends = {"AB", "\\h01\\\\h02\\"};
    o.forSeconds = 0;
    EXPECT_EQ(runWith(o), bb::kExitOk);
    EXPECT_EQ(sent, (QList<QByteArray>{"AB", QByteArray("\x01\x02")}));
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], "echo;41 42 ");
    EXPECT_TRUE(lines[1].startsWith("out;")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(";2;41 42 "));
    EXPECT_EQ(lines[1].split(';')[1].size(), 12);  // hh:mm.ss,zzz
    EXPECT_EQ(lines[2], "echo;01 02 ");
}

TEST_F(HeadlessTest, LineTheWindowWouldNotSendStopsWithStatusTwo)
{
    bb::HeadlessOptions o;
    o.sends = {"ok", "bad\\h4G\\", "never"};
    o.forSeconds = 5;
    EXPECT_EQ(runWith(o), bb::kExitLineRejected);
    EXPECT_EQ(sent, QList<QByteArray>{"ok"});
    EXPECT_EQ(lines.last(), "echo;invalid character in hex-number");

    // A tool whose Send is always enabled sends the bytes before the error.
    lines.clear();
    sent.clear();
    bb::UserDataRule always;
    always.sendAllowed = [](int) { return true; };
    always.echoCut = 1;
    o.sends = {"AB\\h4G\\"};
    o.forSeconds = 0;
    EXPECT_EQ(runWith(o, always), bb::kExitOk);
    EXPECT_EQ(sent, QList<QByteArray>{"AB"});
    EXPECT_EQ(lines[0], "echo;invalid character in hex-number");
}

TEST_F(HeadlessTest, RepeatCyclesThroughLinesCountTimes)
{
    bb::HeadlessOptions o;
    o.sends = {"a", "b"};
    o.everyMs = 5;
    o.count = 5;
    o.forSeconds = 0;
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(runWith(o), bb::kExitOk);
    EXPECT_EQ(sent, (QList<QByteArray>{"a", "b", "a", "b", "a", "b", "a"}));
    EXPECT_GE(t.elapsed(), 20);
}

TEST(HeadlessOptions, ParsesAndRejects)
{
    const auto parse = [](QStringList args, bb::HeadlessOptions& o, QString& err) {
        QCommandLineParser p;
        bb::addHeadlessOptions(p);
        args.prepend("tool");
        if (!p.parse(args)) {
            err = p.errorText();
            return false;
        }
        return bb::readHeadlessOptions(p, o, &err);
    };
    bb::HeadlessOptions o;
    QString err;
    ASSERT_TRUE(parse({"--headless", "--send", "x", "--send", "y", "--every", "20", "--count", "3", "--for", "0.5"}, o, err));
    EXPECT_EQ(o.sends, (QStringList{"x", "y"}));
    EXPECT_EQ(o.everyMs, 20);
    EXPECT_EQ(o.count, 3);
    EXPECT_DOUBLE_EQ(o.forSeconds, 0.5);
    EXPECT_FALSE(parse({"--send", "x", "--every", "20"}, o, err));
    EXPECT_FALSE(parse({"--every", "20", "--count", "2"}, o, err));
    EXPECT_FALSE(parse({"--send", "x", "--every", "0", "--count", "2"}, o, err));
    EXPECT_FALSE(parse({"--for", "-1"}, o, err));
    EXPECT_FALSE(err.isEmpty());

    char a0[] = "tool", a1[] = "--headless";
    char* argv[] = {a0, a1};
    EXPECT_TRUE(bb::headlessRequested(2, argv));
    EXPECT_FALSE(bb::headlessRequested(1, argv));
    // The version is answered without a window, so without a display too.
    char v1[] = "--version";
    char* versionArgv[] = {a0, v1};
    EXPECT_TRUE(bb::headlessRequested(2, versionArgv));
}

TEST(HeadlessOptions, WaitsATimerCannotHoldAreRefused)
{
    // nan, inf and values past an int of milliseconds gave a timer that fired at
    // once or never; the largest wait that fits is still taken.
    struct Case {
        QStringList args;
        bool accepted;
    };
    const Case cases[] = {
        {{"--for", "nan"}, false},
        {{"--for", "inf"}, false},
        {{"--for", "-inf"}, false},
        {{"--for", "1e308"}, false},
        {{"--for", "2147.001"}, false},
        {{"--for", "2147"}, true},
        {{"--for", "0"}, true},
        {{"--send", "x", "--every", "2147001", "--count", "1"}, false},
        {{"--send", "x", "--every", "2147000", "--count", "1"}, true},
    };
    for (const Case& c : cases) {
        QCommandLineParser p;
        bb::addHeadlessOptions(p);
        ASSERT_TRUE(p.parse(QStringList{"tool"} + c.args));
        bb::HeadlessOptions o;
        QString err;
        EXPECT_EQ(bb::readHeadlessOptions(p, o, &err), c.accepted) << c.args.join(' ').toStdString();
        // The message names the option it is about.
        if (!c.accepted) {
            EXPECT_TRUE(err.startsWith(c.args.contains("--every") ? "--every" : "--for")) << err.toStdString();
        }
    }
}

TEST(HeadlessPrinterLines, ControlCharactersOfAStateOrErrorTextAreEscaped)
{
    QList<QByteArray> out;
    bb::HeadlessPrinter::setSink([&out](const QByteArray& l) { out << l; });
    // A device name with ESC, NUL, BEL, DEL and the C1 CSI a UTF-8 terminal obeys.
    const QString name = QString::fromLatin1("dev\x1b]0;pwned\x07", 13) + QChar(0) + QChar(0x7F) + QChar(0x9B) + QStringLiteral("31m");
    bb::HeadlessPrinter::state("Device: " + name);
    bb::HeadlessPrinter::error(QString::fromUtf8("two\r\nlines\tand \xc3\xbc"));
    bb::HeadlessPrinter::setSink({});
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(out[0], "state;Device: dev\\x1b]0;pwned\\x07\\x00\\x7f\\x9b31m");
    EXPECT_EQ(out[1], QByteArray("error;two  lines\\x09and \xc3\xbc"));
}

// A tool that records what RunHeadless asks of it.
class FakeTool : public bb::HeadlessTool {
public:
    QString description() const override { return "fake"; }
    void addOptions(QCommandLineParser& p) override { p.addOption({"port", "", "N"}); }
    bool readOptions(const QCommandLineParser& p, QString* error) override
    {
        readCalled = true;
        if (!p.isSet("port")) {
            *error = "--port is needed";
            return false;
        }
        return true;
    }
    bb::UserDataRule userDataRule() const override
    {
        bb::UserDataRule r;
        r.echoCut = 2;
        return r;
    }
    std::optional<int> open(bb::HeadlessRunner& r) override
    {
        calls << "open";
        runner = &r;
        if (onOpen)
            onOpen(r);
        return openResult;
    }
    void send(const QByteArray& bytes) override
    {
        calls << "send " + QString::fromLatin1(bytes);
        bb::HeadlessPrinter::out(bytes);
        if (bytes == "stop")
            runner->finish(5);
    }
    void close() override { calls << "close"; }

    std::optional<int> openResult;
    std::function<void(bb::HeadlessRunner&)> onOpen;
    bool readCalled = false;
    bb::HeadlessRunner* runner = nullptr;
    QStringList calls;
};

class RunHeadlessTest : public HeadlessTest {
protected:
    int run(FakeTool& tool, QStringList args)
    {
        args = QStringList{"fake", "--headless"} + args;
        std::vector<QByteArray> storage;
        for (const QString& a : args)
            storage.push_back(a.toLocal8Bit());
        std::vector<char*> argv;
        for (QByteArray& a : storage)
            argv.push_back(a.data());
        return bb::RunHeadless(int(argv.size()), argv.data(), tool);
    }
};

TEST_F(RunHeadlessTest, OpensSendsInOrderAndClosesOnce)
{
    FakeTool tool;
    EXPECT_EQ(run(tool, {"--port", "1", "--send", "ab", "--send", "cd", "--for", "0"}), bb::kExitOk);
    EXPECT_EQ(tool.calls, (QStringList{"open", "send ab", "send cd", "close"}));
    EXPECT_EQ(lines.value(0), "echo;61 62 ");
}

TEST_F(RunHeadlessTest, UsageFaultsEndBeforeOpenWithStatus64)
{
    // The common options are read first: their fault is the one reported.
    FakeTool tool;
    EXPECT_EQ(run(tool, {"--every", "5"}), bb::kExitUsage);
    EXPECT_FALSE(tool.readCalled);
    EXPECT_EQ(lines, QStringList{"error;--every and --count go together"});

    FakeTool second;
    lines.clear();
    EXPECT_EQ(run(second, {"--send", "x"}), bb::kExitUsage);
    EXPECT_TRUE(second.readCalled);
    EXPECT_TRUE(second.calls.isEmpty());
    EXPECT_EQ(lines, QStringList{"error;--port is needed"});

    // A wait no timer can hold is a usage fault too, found before anything opens.
    FakeTool third;
    lines.clear();
    EXPECT_EQ(run(third, {"--port", "1", "--send", "x", "--for", "nan"}), bb::kExitUsage);
    EXPECT_FALSE(third.readCalled);
    EXPECT_EQ(lines, QStringList{"error;--for needs a number of seconds from 0 to 2147"});

    // An option the run does not know, or one without its value, is a usage fault
    // with an error line too (not the parser's exit).
    for (const QStringList& args : {QStringList{"--port", "1", "--bogus"}, QStringList{"--port"}}) {
        FakeTool tool;
        lines.clear();
        EXPECT_EQ(run(tool, args), bb::kExitUsage) << args.join(' ').toStdString();
        EXPECT_FALSE(tool.readCalled);
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].startsWith("error;")) << lines[0].toStdString();
    }
}

TEST_F(RunHeadlessTest, TransportThatDoesNotOpenEndsWithItsStatusAndStillCloses)
{
    FakeTool tool;
    tool.openResult = bb::kExitTransport;
    EXPECT_EQ(run(tool, {"--port", "1", "--send", "x"}), bb::kExitTransport);
    EXPECT_EQ(tool.calls, (QStringList{"open", "close"}));
    EXPECT_TRUE(lines.isEmpty());
}

TEST_F(RunHeadlessTest, ToolRuleAndEarlyFinishDecideTheStatus)
{
    // The tool's rule: a line with an error is not sent, its echo is cut to the tool's length.
    FakeTool tool;
    EXPECT_EQ(run(tool, {"--port", "1", "--send", "abc", "--send", "\\h4G\\", "--send", "never"}),
              bb::kExitLineRejected);
    EXPECT_EQ(tool.calls, (QStringList{"open", "send abc", "close"}));
    EXPECT_EQ(lines.value(0), "echo;61 62 ");

    // The tool ends the run from inside a send.
    FakeTool stopping;
    EXPECT_EQ(run(stopping, {"--port", "1", "--send", "stop", "--send", "never", "--for", "5"}), 5);
    EXPECT_EQ(stopping.calls, (QStringList{"open", "send stop", "close"}));
}

// A tool whose opening and end take time: the sends wait for it to be ready, and
// the run returns only when its end is over, however the run ended.
TEST_F(RunHeadlessTest, HeldSendsBeginOnReleaseAndTheRunWaitsForTheWindDown)
{
    struct Case {
        const char* name;
        QStringList args;
        bool failOpen;  // the opening fails: the tool ends the run instead of releasing
        int status;
        QStringList calls;
        QStringList lines;
    };
    const Case cases[] = {
        {"ready, then sent",
         {"--send", "ab", "--for", "0"},
         false,
         bb::kExitOk,
         {"open", "ready", "send ab", "wind-down", "wound down", "close"},
         {"state;ready", "echo;61 62 ", "out;", "state;wound down"}},
        {"a refused line ends it",
         {"--send", "\\h4G\\", "--for", "5"},
         false,
         bb::kExitLineRejected,
         {"open", "ready", "wind-down", "wound down", "close"},
         {"state;ready", "echo;", "state;wound down"}},
        {"opening failed",
         {"--send", "ab"},
         true,
         bb::kExitTransport,
         {"open", "wind-down", "wound down", "close"},
         {"state;wound down"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lines.clear();
        FakeTool tool;
        tool.onOpen = [&tool, &c](bb::HeadlessRunner& runner) {
            runner.holdSends(true);
            runner.setWindDown([&tool](std::function<void()> done) {
                tool.calls << "wind-down";
                QTimer::singleShot(20, [&tool, done] {
                    tool.calls << "wound down";
                    bb::HeadlessPrinter::state("wound down");
                    done();
                });
            });
            QTimer::singleShot(20, [&tool, &runner, &c] {
                if (c.failOpen) {
                    runner.finish(bb::kExitTransport);
                    return;
                }
                tool.calls << "ready";
                bb::HeadlessPrinter::state("ready");
                runner.holdSends(false);
            });
        };
        EXPECT_EQ(run(tool, QStringList{"--port", "1"} + c.args), c.status);
        EXPECT_EQ(tool.calls, c.calls);
        ASSERT_EQ(lines.size(), c.lines.size()) << lines.join('\n').toStdString();
        for (int i = 0; i < lines.size(); ++i)
            EXPECT_TRUE(lines[i].startsWith(c.lines[i])) << lines[i].toStdString();
    }
}

}  // namespace
