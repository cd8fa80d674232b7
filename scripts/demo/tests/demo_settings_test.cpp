// Every tool's window demo (scripts/demo/<tool>.sh, what `./run.sh <tool> --demo`
// starts) leaves the user's stored settings as they were: the tool runs on a real X
// server (Xvfb), is closed the way a window manager closes it (WM_DELETE_WINDOW, so
// the tool's own close handling runs and stores what it stores), and afterwards the
// settings folders hold the same files with the same bytes.
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "x_client_windows.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// A private X server for one test. -noreset: by default the server resets when
// its last client leaves, and each look at its windows from here is such a client;
// a tool connecting during that reset was refused ("could not connect to display").
class XServer {
public:
    XServer()
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        m_proc.setProgram("Xvfb");
        m_proc.setArguments({"-displayfd", QString::number(fds[1]), "-noreset", "-screen", "0", "1280x1024x24",
                             "-nolisten", "tcp"});
        m_proc.setChildProcessModifier([fd = fds[0]] { ::close(fd); });
        m_proc.start();
        ::close(fds[1]);
        QByteArray number;
        char c = 0;
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (!number.isEmpty())
            m_display = ":" + QString::fromLatin1(number);
    }
    ~XServer()
    {
        m_proc.terminate();
        if (!m_proc.waitForFinished(3000))
            m_proc.kill();
        m_proc.waitForFinished(1000);
    }
    const QString& display() const { return m_display; }

private:
    QProcess m_proc;
    QString m_display;
};

// Every file below `dir` with its bytes, as "name: size and checksum" lines.
QStringList snapshot(const QString& dir)
{
    QStringList files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
        files << QStringLiteral("%1: %2 bytes, %3")
                     .arg(QDir(dir).relativeFilePath(path))
                     .arg(bytes.size())
                     .arg(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
    }
    files.sort();
    return files;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class DemoSettings : public ::testing::TestWithParam<const char*> {};

TEST_P(DemoSettings, DemoLeavesTheStoredSettingsAsTheyWere)
{
    const QString tool = GetParam();
    if (tool == "holvast" && ::geteuid() != 0)
        GTEST_SKIP() << "the Holvast demo makes a network namespace: needs root";
    XServer x;
    ASSERT_FALSE(x.display().isEmpty()) << "Xvfb did not start";

    // A user's settings: a line, a history and a place for every tool's key (what
    // each tool loads is its own business; none of it may change).
    QTemporaryDir home, machine;
    ASSERT_TRUE(home.isValid() && machine.isValid());
    writeFile(home.filePath("Zerrik/user.ini"), "[General]\nkept=1\n");
    writeFile(machine.filePath("Zerrik/machine.ini"), "[Section]\nkept=1\n");
    const auto userBefore = snapshot(home.path());
    const auto machineBefore = snapshot(machine.path());

    QProcess demo;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", x.display());
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("XDG_CONFIG_HOME", home.path());
    env.insert("XDG_CONFIG_DIRS", machine.path());
    demo.setProcessEnvironment(env);
    demo.setProcessChannelMode(QProcess::MergedChannels);
    demo.start("bash", {QStringLiteral(BUSBENCH_SOURCE_DIR "/scripts/demo/%1.sh").arg(tool),
                        QStringLiteral(BUSBENCH_BIN_DIR)});
    ASSERT_TRUE(demo.waitForStarted(5000));

    // Wait for the window and give the tool a moment on its simulator; then close
    // every window (a message box first, then the main window) until the demo ends.
    for (int i = 0; i < 150 && demo.state() == QProcess::Running && clientWindows(x.display().toLatin1().constData(), false) <= 0; ++i)
        demo.waitForFinished(100);
    ASSERT_EQ(demo.state(), QProcess::Running) << "the demo ended before its window came up\n"
                                               << demo.readAll().toStdString();
    demo.waitForFinished(1500);
    for (int i = 0; i < 40 && demo.state() == QProcess::Running; ++i) {
        clientWindows(x.display().toLatin1().constData(), true);
        demo.waitForFinished(250);
    }
    if (demo.state() == QProcess::Running) {
        demo.terminate();
        demo.waitForFinished(3000);
        FAIL() << "the demo did not end when its windows were closed\n" << demo.readAll().toStdString();
    }
    const QString output = QString::fromLocal8Bit(demo.readAll());
    EXPECT_EQ(snapshot(home.path()).join('\n').toStdString(), userBefore.join('\n').toStdString()) << output.toStdString();
    EXPECT_EQ(snapshot(machine.path()).join('\n').toStdString(), machineBefore.join('\n').toStdString());
}

INSTANTIATE_TEST_SUITE_P(EveryTool, DemoSettings,
                         ::testing::Values("sarvik", "vanmir", "gristel", "murvane", "brisel", "tolvik", "holvast"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
