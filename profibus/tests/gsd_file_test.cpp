// Where the GSD file is looked for, and which files are read at all: in the program
// (headless, from a folder of its own) and through the reading the window uses.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "common/testing/headless_process.h"
#include "profibus/io/gsd_file.h"
#include "profibus/io/simulated_link.h"
#include "profibus/tests/session_fixture.h"

using namespace tolvik;

namespace {

// The working folder for one test, given back at its end.
struct WorkingFolder {
    QString before = QDir::currentPath();
    explicit WorkingFolder(const QString& dir) { QDir::setCurrent(dir); }
    ~WorkingFolder() { QDir::setCurrent(before); }
};

// A file the test puts into a folder it does not own (beside the test program, in
// the shared data folder), removed again with the folders the test made for it.
struct PlacedFile {
    QString path;
    QStringList madeFolders;
    PlacedFile(const QString& folder, const QString& name, const QByteArray& text)
    {
        QDir d(folder);
        for (QDir up(folder); !up.exists(); up.setPath(QDir::cleanPath(up.path() + "/..")))
            madeFolders << up.path();
        EXPECT_TRUE(d.mkpath("."));
        path = d.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        f.write(text);
    }
    ~PlacedFile()
    {
        QFile::remove(path);
        for (const QString& f : madeFolders)
            QDir().rmdir(f);
    }
};

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& text)
{
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return f.fileName();
}

std::string text(const QStringList& lines)
{
    return lines.join('\n').toStdString();
}

}  // namespace

TEST(GsdFile, ARelativeNameIsLookedForInTheWorkingFolderThenBesideTheProgramThenInSharedData)
{
    QTemporaryDir work;
    WorkingFolder cwd(work.path());
    const QString appDir = QCoreApplication::applicationDirPath();
    const QString shared = QDir::cleanPath(appDir + "/../share/busbench");
    EXPECT_EQ(GsdSearchFolders(), (QStringList{work.path(), appDir, shared}));

    // A name no other test uses, so the folders outside the temporary one hold it only here.
    const QString name = QStringLiteral("lookup-%1.gsd").arg(QCoreApplication::applicationPid());
    EXPECT_EQ(FindGsdFile(name), name);  // found nowhere: the name as given

    const PlacedFile inShared(shared, name, "Module = \"S\" 0x13\nEndModule\n");
    EXPECT_EQ(FindGsdFile(name), QDir(shared).filePath(name));
    EXPECT_EQ(ReadGsdFile(name).text, "Module = \"S\" 0x13\nEndModule\n");

    const PlacedFile beside(appDir, name, "beside");
    EXPECT_EQ(FindGsdFile(name), QDir(appDir).filePath(name));

    writeFile(work, name, "here");
    EXPECT_EQ(ReadGsdFile(name).text, "here");
    // A name with a folder is looked up the same way; an absolute one only where it says.
    QDir(work.path()).mkdir("sub");
    writeFile(work, "sub/" + name, "sub");
    EXPECT_EQ(ReadGsdFile("sub/" + name).text, "sub");
    EXPECT_EQ(FindGsdFile(QDir(work.path()).filePath("none.gsd")), QDir(work.path()).filePath("none.gsd"));
}

TEST(GsdFile, OnlyARegularFileOfBoundedSizeIsRead)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("fifo.gsd");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString atLimit = writeFile(dir, "limit.gsd", "");
    ASSERT_TRUE(QFile::resize(atLimit, kMaxGsdFileBytes));
    const QString overLimit = writeFile(dir, "over.gsd", "");
    ASSERT_TRUE(QFile::resize(overLimit, kMaxGsdFileBytes + 1));
    QDir(dir.path()).mkdir("folder.gsd");

    const QString notRegular = "It is not a regular file.";
    const QString tooLarge = "It is larger than 8 MiB, the most a GSD file may hold here.";
    struct Case {
        QString name, reason;
    };
    // The FIFO has no writer: opening it would wait for ever.
    const Case cases[] = {
        {"/dev/zero", notRegular},
        {fifo, notRegular},
        {dir.filePath("folder.gsd"), notRegular},
        {overLimit, tooLarge},
        {atLimit, ""},
        {dir.filePath("none.gsd"), "No such file."},
    };
    for (const Case& c : cases) {
        const GsdFileText r = ReadGsdFile(c.name);
        if (c.reason.isEmpty()) {
            EXPECT_TRUE(r.ok()) << r.error.toStdString();
            EXPECT_EQ(r.text.size(), kMaxGsdFileBytes);
        } else {
            EXPECT_EQ(r.error, QStringLiteral("Cannot open file \"%1\". %2").arg(c.name, c.reason));
            EXPECT_TRUE(r.text.isEmpty());
        }
    }
}

TEST(GsdFile, ARelativeNameFoundNowhereSaysWhereItWasLookedFor)
{
    QTemporaryDir work;
    WorkingFolder cwd(work.path());
    const GsdFileText r = ReadGsdFile("no-such-file.gsd");
    QStringList folders;
    for (const QString& f : GsdSearchFolders())
        folders << QDir::toNativeSeparators(f);
    EXPECT_EQ(r.error, "Cannot open file \"no-such-file.gsd\". No such file in " + folders.join(", ") + ".");
}

using GsdFileSession = tolvik::test::SessionFixture;

TEST_F(GsdFileSession, TheStartUpRefusesADeviceAsGsdFile)
{
    BusSettings s = simSettings("4 Byte In, 4 Byte Out");
    s.gsdFile = "/dev/zero";
    session.setSettings(s);
    EXPECT_FALSE(session.startUp());
    EXPECT_TRUE(lines.contains(" Program initialization failed")) << text(lines);
    EXPECT_TRUE(lines.contains(" Cannot open file \"/dev/zero\". It is not a regular file.")) << text(lines);
}

TEST_F(GsdFileSession, AModuleWithoutEndModuleStopsTheStartUpBeforeTheSlaveIsOpened)
{
    BusSettings s = simSettings("4 Byte In, 4 Byte Out");
    s.gsdFile = writeGsd("Module = \"4 Byte In, 4 Byte Out\" 0x33\n");
    session.setSettings(s);
    EXPECT_FALSE(session.startUp());
    EXPECT_TRUE(lines.contains(" Module \"4 Byte In, 4 Byte Out\" on line 1 has no EndModule")) << text(lines);
    EXPECT_FALSE(lines.contains("  init: open slave")) << text(lines);
}

// The program itself, as `./run.sh tolvik` starts it: from a working folder that does
// not hold the default GSD file, which is found beside the program.
TEST(GsdFileProgram, TheDefaultFileIsFoundBesideTheProgramFromAnyWorkingFolder)
{
    QTemporaryDir work;
    QProcess p;
    p.setWorkingDirectory(work.path());
    p.start(TOLVIK_PATH, {"--headless", "--backend", "sim", "--for", "1"});
    ASSERT_TRUE(p.waitForFinished(20000));
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(p.exitCode(), 0) << text(lines);
    EXPECT_FALSE(lines.contains("state; Program initialization failed")) << text(lines);
    EXPECT_TRUE(lines.contains("state;Open: OK!")) << text(lines);
}

TEST(GsdFileProgram, AFifoAsGsdFileEndsTheRunInsteadOfWaitingForAWriter)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("fifo.gsd");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const bb::test::HeadlessRun r =
        bb::test::runHeadless(TOLVIK_PATH, {"--backend", "sim", "--gsd", fifo, "--module", "M", "--for", "1"}, 10000);
    EXPECT_EQ(r.status, 3) << text(r.lines);  // -1: killed while it waited
    EXPECT_TRUE(r.lines.contains(QStringLiteral("state; Cannot open file \"%1\". It is not a regular file.").arg(fifo)))
        << text(r.lines);
}

// A modular station from a file of its own: the modules of three slots (names with
// ISO 8859-1 characters, typed as UTF-8), the file's ident and the user parameters
// reach a slave that checks ident and parameter length as a real one does.
struct GsdStationSession : tolvik::test::SessionFixture {
    SlaveSettings slave;
    BusSettings settings = simSettings("DI 8x24V");

    GsdStationSession()
    {
        settings.gsdFile = TOLVIK_TEST_GSD_DIR "/remote_io.gsd";
        settings.moreModules = {"DO 8x24V \u00BDA", "AI 2x Strom \u00DC"};
        slave.identNumber = 0x0B5A;
        slave.configurations = {{0x10, 0x20, 0x51}};
        slave.userPrmLength = 8;
    }

    // True when the open ended with the slave in data exchange.
    bool opens()
    {
        session.setLinkFactory([this](const BusSettings&) { return std::make_unique<SimulatedLink>(slave); });
        QSignalSpy ended(&session, &TolvikSession::openEnded);
        QSignalSpy exchange(&session, &TolvikSession::dataExchangeReached);
        session.setSettings(settings);
        EXPECT_TRUE(session.startUp()) << text(lines);
        EXPECT_TRUE(bb::test::waitUntil([&] { return !ended.isEmpty(); }, 5000)) << text(lines);
        if (ended.isEmpty() || !ended.first().first().toBool())
            return false;
        return bb::test::waitUntil([&] { return !exchange.isEmpty(); }, 5000);
    }
};

TEST_F(GsdStationSession, TheChosenModulesAndTheFilesParametersReachDataExchange)
{
    EXPECT_TRUE(opens()) << text(lines);
    EXPECT_EQ(bb::Bytes(session.configuration().begin(), session.configuration().end()), (bb::Bytes{0x10, 0x20, 0x51}));
    EXPECT_EQ(session.identNumber(), 0x0B5A);
    // Station 80 00 00 11, DO's Ersatzwert 00, AI's 15 and Filterzeit 01 2C.
    EXPECT_EQ(bb::Bytes(session.userParameters().begin(), session.userParameters().end()),
              (bb::Bytes{0x80, 0x00, 0x00, 0x11, 0x00, 0x15, 0x01, 0x2C}));
    EXPECT_EQ(session.lengths(), (dp::IoLengths{5, 1}));
    EXPECT_EQ(session.modules()[1], QStringLiteral("DO 8x24V \u00BDA"));
}

TEST_F(GsdStationSession, ASlaveOfAnotherIdentRefusesTheOpen)
{
    slave.identNumber = 0x2079;  // the driver used to take the slave's own ident
    EXPECT_FALSE(opens()) << text(lines);
}

TEST_F(GsdStationSession, ASlaveWithOtherModulesRefusesTheOpen)
{
    slave.configurations = {{0x10, 0x20}};
    EXPECT_FALSE(opens()) << text(lines);
}

TEST_F(GsdStationSession, ConfigurationsAndValuesTheFileDoesNotAllowStopTheStartUp)
{
    struct Case {
        std::vector<std::string> more;
        std::vector<std::string> parameters;
        const char* line;
    };
    const Case cases[] = {
        {{"DO 8x24V \u00BDA", "AI 2x Strom \u00DC", "DIO 16/16", "DI 8x24V"}, {},
         " 5 modules chosen; the device takes at most 4 (Max_Module)"},
        {{"DO 8x24V \u00BDA"}, {"Filterzeit=5000"}, " Parameter 'Filterzeit' does not take 5000"},
    };
    for (const Case& c : cases) {
        lines.clear();
        settings.moreModules = c.more;
        settings.parameters = c.parameters;
        session.setSettings(settings);
        EXPECT_FALSE(session.startUp());
        EXPECT_TRUE(lines.contains(c.line)) << text(lines);
    }
}

TEST_F(GsdStationSession, ABaudRateTheFileDoesNotListIsSaid)
{
    settings.backend = kBackendSerial;
    settings.port = "/nonexistent/tty";
    settings.baudrate = "500000";
    session.setSettings(settings);
    session.startUp();
    EXPECT_TRUE(lines.contains(" The device does not support 500000 bit/s (its file lists 9600, 19200, 187500, 1500000)"))
        << text(lines);
}
