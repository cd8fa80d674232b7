// The test helpers against real processes and a real pseudo-terminal.
#include "common/testing/headless_process.h"
#include "common/testing/private_network.h"
#include "common/testing/pty_pair.h"
#include "common/testing/qt_print.h"
#include "common/testing/sim_process.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// A script that stands in for a tool: it is started as `script --headless ...`.
QString writeScript(const QTemporaryDir& dir, const QByteArray& body)
{
    // Writes the body after a /bin/sh line and makes the file executable for its owner only; an
    // empty path comes back when the file cannot be opened.
    const QString path = dir.filePath("tool.sh");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write("#!/bin/sh\n" + body);
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

}  // namespace

TEST(TestMain, QtTestsRunOnACoreApplicationWithoutWidgets)
{
    ASSERT_NE(QCoreApplication::instance(), nullptr);
    // inherits follows the meta-object chain, so a QApplication would fail here too, because it
    // derives from QGuiApplication.
    EXPECT_FALSE(QCoreApplication::instance()->inherits("QGuiApplication"));
}

TEST(SimProcess, CollectsLinesInOrderAndFindsThemByPrefix)
{
    // exec replaces the shell with sleep, so the process stays up after the three lines and keeps
    // its pid.
    bb::test::SimProcess sim("/bin/sh", {"-c", "echo 'listening;tcp;5000'; echo 'rx;1'; echo 'rx;2'; exec sleep 30"});
    ASSERT_TRUE(sim.waitForLine("rx;2"));
    EXPECT_EQ(sim.lines(), (QStringList{"listening;tcp;5000", "rx;1", "rx;2"}));
    EXPECT_EQ(sim.indexOf("rx;"), 1);
    EXPECT_EQ(sim.indexOf("rx;", 2), 2);
    EXPECT_EQ(sim.indexOf("tx;"), -1);
    EXPECT_EQ(sim.count("rx;"), 2);
    EXPECT_FALSE(sim.waitForLine("never", 50));
}

TEST(SimProcess, EndingTheObjectEndsTheProcess)
{
    qint64 pid = 0;
    QElapsedTimer t;
    t.start();
    {
        bb::test::SimProcess sim("/bin/sh", {"-c", "echo up; exec sleep 30"});
        ASSERT_TRUE(sim.waitForLine("up"));
        pid = sim.process().processId();
    }
    EXPECT_LT(t.elapsed(), 10000);
    // Signal 0 sends nothing and only checks whether the pid exists.
    EXPECT_NE(::kill(pid_t(pid), 0), 0);  // gone (and reaped)
}

TEST(RunHeadless, PassesHeadlessFirstAndSortsLinesByKind)
{
    QTemporaryDir dir;
    const QString script = writeScript(dir, "echo \"args;$*\"; echo 'in;t;1;41 '; echo 'state;up'; echo 'in;t;1;42 '; exit 3\n");
    const auto r = bb::test::runHeadless(script, {"--send", "A"});
    EXPECT_EQ(r.status, 3);
    // The script prints its arguments through $*, so the first line shows that --headless comes
    // before the caller's own arguments.
    EXPECT_EQ(r.lines.value(0), "args;--headless --send A");
    EXPECT_EQ(r.kind("in"), (QStringList{"in;t;1;41 ", "in;t;1;42 "}));
    EXPECT_EQ(r.kind("state"), QStringList{"state;up"});
}

TEST(RunHeadless, ARunThatDoesNotEndInTimeIsKilledWithStatusMinusOne)
{
    QTemporaryDir dir;
    const QString script = writeScript(dir, "exec sleep 30\n");
    QElapsedTimer t;
    t.start();
    // A 200 ms limit against a 30 s sleep means the run must be cut off, and the elapsed bound
    // shows it was not waited out.
    EXPECT_EQ(bb::test::runHeadless(script, {}, 200).status, -1);
    EXPECT_LT(t.elapsed(), 10000);
}

TEST(PtyPair, CarriesBytesBothWaysUntouched)
{
    bb::test::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    // Raw mode: CR, LF and ^C pass as bytes, not as line discipline.
    const QByteArray toSlave("\r\n\x03\x00\xff", 5);
    ASSERT_TRUE(pty.write(toSlave));
    QByteArray got;
    ASSERT_TRUE(bb::test::waitUntil([&] {
        char buf[16];
        // The slave is read directly, and got accumulates across polls because one read may return
        // only part of the bytes.
        const ssize_t n = ::read(pty.slaveFd(), buf, sizeof buf);
        if (n > 0)
            got.append(buf, n);
        return got.size() >= toSlave.size();
    }));
    EXPECT_EQ(got, toSlave);

    ASSERT_EQ(::write(pty.slaveFd(), "back", 4), 4);
    EXPECT_EQ(pty.read(4), QByteArray("back"));
    EXPECT_EQ(pty.read(1, 50), QByteArray());  // nothing more: the read gives up in time
}

TEST(WaitUntil, GivesUpWhenTheTimeIsUp)
{
    EXPECT_FALSE(bb::test::waitUntil([] { return false; }, 30));
    // A zero timeout still evaluates the predicate once before the deadline is checked.
    EXPECT_TRUE(bb::test::waitUntil([] { return true; }, 0));
}
