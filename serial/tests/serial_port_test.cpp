// The session over the serial port against real pseudo-terminals.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>

#include <fcntl.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include "common/io/tests/foreign_lock.h"
#include "pty_pair.h"
#include "common/testing/qt_print.h"
#include "serial/io/port_list.h"
#include "serial/io/sarvik_session.h"
#include "common/qt/qt_bytes.h"

namespace {

using namespace sarvik;
using sarvik_test::PtyPair;
using sarvik_test::waitUntil;

PortTexts texts(const QString& port, const char* baud = "9600", const char* stop = "1", const char* data = "8",
                const char* parity = "none")
{
    return PortTexts{port.toStdString(), baud, stop, data, parity};
}

struct SessionFixture : ::testing::Test {
    PtyPair pty;
    SarvikSession session;
    std::vector<Telegram> telegrams;
    void SetUp() override
    {
        ASSERT_TRUE(pty.ok());
        QObject::connect(&session, &SarvikSession::telegramReceived, [this](const Telegram& t) { telegrams.push_back(t); });
    }
    static QByteArray bytesOf(const Telegram& t)
    {
        return bb::toQByteArray(t.bytes);
    }
};

TEST_F(SessionFixture, ApplySettingsOpensTheDeviceWithTheLineParameters)
{
    ASSERT_EQ(session.applySettings(texts(pty.path(), "115200", "2", "7", "Even")), QString());
    ASSERT_TRUE(session.port().isOpen());
    termios t{};
    ASSERT_EQ(::tcgetattr(pty.slaveFd(), &t), 0);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B115200));
    EXPECT_TRUE(t.c_cflag & CSTOPB);
    // The kernel keeps a pseudo-terminal at 8 bits without parity; asking for 7E
    // must not make the open fail there.
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_FALSE(session.port().lineErrorsDetectable());  // a pseudo-terminal has no UART counters

    ASSERT_EQ(session.applySettings(texts(pty.path(), "", "", "", "odd")), QString());
    ASSERT_EQ(::tcgetattr(pty.slaveFd(), &t), 0);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
    EXPECT_FALSE(t.c_cflag & CSTOPB);
    EXPECT_EQ(session.port().lineParameters(), (LineParameters{9600, 8, 1, Parity::Odd}));
}

TEST_F(SessionFixture, WrittenBytesLeaveExactly)
{
    ASSERT_EQ(session.applySettings(texts(pty.path())), QString());
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(static_cast<char>(i));
    ASSERT_TRUE(session.port().write(all));
    session.port().transmitNow();
    EXPECT_EQ(pty.read(all.size()), all);
    EXPECT_TRUE(waitUntil([&] { return session.port().outputQueued() == 0; }));
}

TEST_F(SessionFixture, ReceivedBytesAreCutIntoTelegrams)
{
    ASSERT_EQ(session.applySettings(texts(pty.path())), QString());
    session.startTimer();
    ASSERT_TRUE(pty.write("hello\r\n"));
    ASSERT_TRUE(waitUntil([&] { return telegrams.size() == 1; }));
    EXPECT_EQ(bytesOf(telegrams[0]), QByteArray("hello\r\n"));

    session.setDelayIndex(0);
    QByteArray big(300, 'x');
    ASSERT_TRUE(pty.write(big));
    ASSERT_TRUE(waitUntil([&] {
        std::size_t n = 0;
        for (std::size_t i = 1; i < telegrams.size(); ++i)
            n += telegrams[i].bytes.size();
        return n == 300;
    }));
}

TEST_F(SessionFixture, PausedSessionKeepsThePortOpenAndTakesTheWaitingBytesOnResume)
{
    ASSERT_EQ(session.applySettings(texts(pty.path())), QString());
    session.startTimer();
    session.pause();
    ASSERT_TRUE(pty.write("during save"));
    ASSERT_TRUE(waitUntil([&] { return session.port().bytesAvailable() == 11; }));
    EXPECT_TRUE(session.port().isOpen());
    EXPECT_TRUE(telegrams.empty());
    session.resume();
    ASSERT_TRUE(waitUntil([&] { return telegrams.size() == 1; }));
    EXPECT_EQ(bytesOf(telegrams[0]), QByteArray("during save"));
}

TEST_F(SessionFixture, FlushAtTheEndClosesTheTelegramUnderAssembly)
{
    ASSERT_EQ(session.applySettings(texts(pty.path())), QString());
    session.setDelayIndex(5);  // no timer runs: only the flush can close the telegram
    ASSERT_TRUE(pty.write("partial"));
    ASSERT_TRUE(waitUntil([&] { return session.framer().pendingCount() == 7; }));
    EXPECT_TRUE(telegrams.empty());
    session.flushReceived();
    ASSERT_EQ(telegrams.size(), 1u);
    EXPECT_EQ(bytesOf(telegrams[0]), QByteArray("partial"));
}

// The timer wakes the program only while a tick can change something: idle it
// sleeps; a telegram under assembly gets its ticks and closes after its silence;
// the repeat's ticks come while asked for. Ticks fall on the 50 ms grid laid by
// startTimer(), as those of a timer that never slept.
TEST_F(SessionFixture, TheTimerTicksOnlyWhileATickCanChangeSomething)
{
    ASSERT_EQ(session.applySettings(texts(pty.path())), QString());
    QElapsedTimer clock;
    QList<qint64> ticks;
    QObject::connect(&session, &SarvikSession::tick, [&] { ticks << clock.elapsed(); });
    const auto wait = [](int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    clock.start();
    session.startTimer();
    EXPECT_TRUE(session.timerActive());
    wait(323);  // off the grid, so the ticks cannot follow the test's own steps
    EXPECT_TRUE(ticks.isEmpty()) << ticks.size();

    // "Receive Delay 50 ms": the telegram closes on the second tick after its byte.
    ASSERT_TRUE(pty.write("abc"));
    ASSERT_TRUE(waitUntil([&] { return telegrams.size() == 1; }));
    EXPECT_EQ(ticks.size(), 2);
    wait(323);
    EXPECT_EQ(ticks.size(), 2);

    session.setTicksWanted(true);
    wait(323);
    const qsizetype repeatTicks = ticks.size() - 2;
    EXPECT_GE(repeatTicks, 3);
    EXPECT_LE(repeatTicks, 7);
    // (A tick may come late when the machine is busy, not early.)
    const auto onGrid = std::count_if(ticks.begin(), ticks.end(), [](qint64 t) { return t % SarvikSession::kTickMs < 15; });
    EXPECT_GE(onGrid * 5, ticks.size() * 4) << "ticks off the grid";

    session.stopTimer();
    EXPECT_FALSE(session.timerActive());
    const qsizetype stopped = ticks.size();
    wait(200);
    EXPECT_EQ(ticks.size(), stopped);
}

TEST(SessionApply, ErrorTexts)
{
    SarvikSession session;
    struct Case { PortTexts texts; const char* error; };
    const Case cases[] = {
        {texts("COM"), "Error setting Port Options: COM: no such serial port"},
        {texts(""), "Error setting Port Options: no port chosen"},
        {texts("COMab"), "Error setting Port Options: COMab: no such serial port"},
        {texts("COM99"), "Error setting Port Options: COM99: no such serial port"},  // no 99th serial device here
        {texts("/dev/sarvik-no-such-device"), "Error setting Port Options: /dev/sarvik-no-such-device: No such file or directory"},
        {texts("/dev/null", "fast"), "Error setting Port Options"},  // the port is fine, the baud rate is not
        {texts("offline"), ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(session.applySettings(c.texts), QString::fromLatin1(c.error)) << c.texts.portNumber;
        EXPECT_FALSE(session.port().isOpen());
    }
}

TEST(SessionApply, PortHeldByAnotherProcessIsReportedAsInUse)
{
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    QProcess holder;
    holder.start(QStringLiteral(SARVIK_SIM_PATH), {"--device", pty.path(), "--quiet"});
    ASSERT_TRUE(holder.waitForStarted(5000));
    ASSERT_TRUE(waitUntil([&] { return holder.canReadLine() || holder.state() != QProcess::Running; }));
    ASSERT_EQ(holder.readLine().trimmed(), pty.path().toLocal8Bit());

    SarvikSession session;
    EXPECT_EQ(session.applySettings(texts(pty.path())),
              QStringLiteral("Port %1 is still in use by another application!").arg(pty.path()));
    EXPECT_FALSE(session.port().isOpen());

    holder.terminate();
    ASSERT_TRUE(holder.waitForFinished(5000));
    EXPECT_EQ(session.applySettings(texts(pty.path())), QString());
    EXPECT_TRUE(session.port().isOpen());
    session.closePort();

    // A program that holds the device by an advisory lock only (as picocom does).
    QProcess locker;
    locker.start("flock", {"--exclusive", "--no-fork", pty.path(), "sleep", "30"});  // one process holds it
    if (!locker.waitForStarted(5000))
        GTEST_SKIP() << "flock(1) is not installed";
    const int probe = ::open(pty.path().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(probe, 0);
    // The lock is held once a try fails; a try that succeeds lets go at once.
    ASSERT_TRUE(waitUntil([&] {
        if (::flock(probe, LOCK_EX | LOCK_NB) != 0)
            return true;
        ::flock(probe, LOCK_UN);
        return false;
    }));
    ::close(probe);
    EXPECT_EQ(session.applySettings(texts(pty.path())),
              QStringLiteral("Port %1 is still in use by another application!").arg(pty.path()));
    EXPECT_FALSE(session.port().isOpen());
    locker.kill();
    ASSERT_TRUE(locker.waitForFinished(5000));
    EXPECT_EQ(session.applySettings(texts(pty.path())), QString());

    // And while Sarvik holds the port, such a program finds it locked.
    const int other = ::open(pty.path().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (other >= 0) {  // the exclusive open may already refuse it
        EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
        ::close(other);
    }
}

// A terminal such as minicom holds the port by its lock file only.
TEST(SessionApply, AnotherTerminalsLockFileIsInUseAndStays)
{
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    QProcess terminal;
    terminal.start("sleep", {"30"});
    ASSERT_TRUE(terminal.waitForStarted(5000));
    const QByteArray content = bb::test::ForeignLock::hdb(terminal.processId());
    {
        bb::test::ForeignLock lock(pty.path(), content);
        ASSERT_TRUE(lock.ok()) << "no lock directory is writable here";
        SarvikSession session;
        EXPECT_EQ(session.applySettings(texts(pty.path())),
                  QStringLiteral("Port %1 is still in use by another application!").arg(pty.path()));
        EXPECT_FALSE(session.portOpen());
        EXPECT_EQ(lock.content(), content);
    }
    terminal.kill();
    terminal.waitForFinished(5000);
}

TEST(PortNames, PortBoxOffersOfflineThenThePlatformPorts)
{
    const QStringList ports{"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyUSB0"};
    EXPECT_EQ(PortListItems(ports).first(), QStringLiteral("offline"));
    EXPECT_EQ(PortListItems(ports).size(), 4);
}

}  // namespace
