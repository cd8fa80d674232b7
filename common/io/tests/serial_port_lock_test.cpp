// Other programs' serial lock files: both forms read, a live holder keeps the port
// (whichever user it runs as), and its lock is never removed.
#include <gtest/gtest.h>

#include <QProcess>

#include <sys/wait.h>
#include <unistd.h>

#include "common/io/serial_port.h"
#include "common/io/serial_port_lock.h"
#include "common/io/tests/foreign_lock.h"
#include "common/testing/pty_pair.h"
#include "common/testing/qt_print.h"

namespace {

using bb::test::ForeignLock;
using bb::test::PtyPair;

std::optional<long> parse(const QByteArray& b)
{
    return bb::ParseSerialLockPid(std::span<const char>(b.constData(), static_cast<std::size_t>(b.size())));
}

TEST(SerialLockFile, ContentForms)
{
    struct Case { QByteArray content; std::optional<long> pid; };
    const Case cases[] = {
        {ForeignLock::hdb(4242), 4242},                    // "      4242\n"
        {"1234567890\n", 1234567890},                      // ten digits fill the field
        {"4242", 4242},                                    // no line end
        {"4242\nsarvik\nhost\n", 4242},                    // Qt's form
        {ForeignLock::binary(4242), 4242},
        {ForeignLock::binary(0x0A30), 0x0A30},             // bytes "0\n\0\0": no ASCII pid, so binary
        {ForeignLock::binary(0x3231), 0x3231},             // bytes "12\0\0"
        {"", std::nullopt},
        {"\n", std::nullopt},
        {"         0\n", std::nullopt},
        {"    -4242\n", std::nullopt},
        {"42x\n", std::nullopt},
        {"12345678901\n", std::nullopt},                   // beyond any pid
        {"9999999999\n", std::nullopt},
        {ForeignLock::binary(-5), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse(c.content), c.pid) << c.content.toHex(' ').toStdString();
    EXPECT_EQ(bb::SerialLockFileName("/dev/pts/5"), "LCK..pts_5");
    EXPECT_EQ(bb::SerialLockFileName("/dev/ttyUSB0"), "LCK..ttyUSB0");
}

struct Holder {
    QProcess process;
    Holder()
    {
        process.start("sleep", {"30"});
        process.waitForStarted(5000);
    }
    ~Holder()
    {
        process.kill();
        process.waitForFinished(5000);
    }
    long pid() const { return static_cast<long>(process.processId()); }
};

TEST(SerialLockFile, ALiveHoldersLockKeepsThePortAndStays)
{
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    Holder holder;
    ASSERT_GT(holder.pid(), 0);
    for (const QByteArray& content : {ForeignLock::hdb(holder.pid()), ForeignLock::binary(holder.pid())}) {
        ForeignLock lock(pty.path(), content);
        ASSERT_TRUE(lock.ok()) << "no lock directory is writable here";
        bb::SerialPort port;
        port.setPortName(pty.path());
        EXPECT_EQ(port.open(), bb::SerialPort::OpenResult::InUse) << content.toHex(' ').toStdString();
        EXPECT_FALSE(port.isOpen());
        EXPECT_EQ(lock.content(), content);
        EXPECT_TRUE(bb::PortHeldByAnotherProcess(pty.path()));
    }
}

TEST(SerialLockFile, ALockOfAProcessThatIsGoneDoesNotKeepThePort)
{
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    long gone = 0;
    {
        Holder h;
        gone = h.pid();
    }
    ASSERT_FALSE(bb::ProcessRunning(gone));
    ForeignLock lock(pty.path(), ForeignLock::hdb(gone));
    ASSERT_TRUE(lock.ok());
    bb::SerialPort port;
    port.setPortName(pty.path());
    QString error;
    EXPECT_EQ(port.open(&error), bb::SerialPort::OpenResult::Ok) << error.toStdString();
}

// kill(pid, 0) on another user's process fails with EPERM: the process is there.
TEST(SerialLockFile, AHolderOfAnotherUserIsRunning)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to look at the lock as another user";
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    // This (root) process holds the lock; a child that became "nobody" looks at it.
    ForeignLock lock(pty.path(), ForeignLock::hdb(::getpid()));
    ASSERT_TRUE(lock.ok());
    const std::string device = pty.path().toStdString();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        ::_exit(bb::PortHeldByAnotherProcess(QString::fromStdString(device)) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the lock of another user's live process was taken for stale";
    EXPECT_EQ(lock.content(), ForeignLock::hdb(::getpid()));
}

}  // namespace
