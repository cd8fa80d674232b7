// The session on the serial back-end against tolvik-sim on a pseudo-terminal: the
// FDL master's telegrams at 8E1 on a real tty, the slave model on the other end.
#include "profibus/tests/session_fixture.h"

#include "common/testing/sim_process.h"
#include "profibus/core/serial_timing.h"
#include "profibus/io/serial_link.h"

#include <QRegularExpression>
#include <QTest>

#include <chrono>
#include <mutex>
#include <vector>
#include <QTest>

namespace tolvik::test {
namespace {

using Send = TolvikSession::SendResult;

struct SerialSession : SessionFixture {
    std::unique_ptr<bb::test::SimProcess> sim;

    void SetUp() override
    {
        sim = std::make_unique<bb::test::SimProcess>(TOLVIK_SIM_PATH, QStringList{"--trace"});
        ASSERT_TRUE(sim->waitForLine("/dev/")) << sim->lines().join('\n').toStdString();
    }
    BusSettings serialSettings(const std::string& module, const std::string& baud = "187500")
    {
        BusSettings s = simSettings(module);
        s.backend = kBackendSerial;
        s.port = sim->lines().first().toStdString();
        s.baudrate = baud;
        return s;
    }
    // The master started on `line`, a pseudo-terminal of the test's own with no slave
    // behind it, so the test plays the bus itself.
    void startOnOwnLine()
    {
        ASSERT_TRUE(line.ok());
        BusSettings s = serialSettings("4 Byte In, 4 Byte Out");
        s.port = line.path().toStdString();
        session.setSettings(s);
        ASSERT_TRUE(session.startUp());
        ASSERT_TRUE(session.driverStarted());
    }
    bb::test::PtyPair line;
};

TEST_F(SerialSession, OpensExchangesBothWaysReadsDpv1AndCloses)
{
    session.setSettings(serialSettings("4 Byte In, 4 Byte Out"));
    ASSERT_TRUE(session.startUp());
    ASSERT_TRUE(waitForLine("Open: OK!")) << lines.join('\n').toStdString();
    EXPECT_EQ(session.send(QByteArray("\x10\x20\x30\x40", 4)), Send::Written);
    ASSERT_TRUE(waitForInput(QByteArray("\x10\x20\x30\x40", 4)));
    // Data_Exchange on the wire: SD2 to station 1 with the four output bytes.
    EXPECT_GE(sim->indexOf("rx;68 07 07 68 01 00"), 0);
    // The lone master passes the token to itself.
    EXPECT_GE(sim->indexOf("rx;DC 00 00"), 0);

    session.StartConn();
    ASSERT_TRUE(waitForLine("DPE Initiate confirmation positive!")) << lines.join('\n').toStdString();
    session.ReadRecord("0", "1", "10");
    ASSERT_TRUE(waitForLine("DPE Read confirmation positive!"));
    session.ReadRecord("1", "7", "1");
    ASSERT_TRUE(waitForLine("DPE Read confirmation negative!"));
    session.StopConn();
    ASSERT_TRUE(waitForLine("DPE connection has been destroyed! Ref: 1"));

    // The GAP update: after a second the master asks station 1 for its FDL status
    // (SD1, FC 49) and the slave answers as a slave (FC 00), still exchanging data.
    ASSERT_TRUE(sim->waitForLine("rx;10 01 00 49 4A 16", 3000)) << sim->lines().join('\n').toStdString();
    ASSERT_TRUE(sim->waitForLine("tx;10 00 01 00 01 16"));
    EXPECT_EQ(session.send(QByteArray("\x50\x60\x70\x80", 4)), Send::Written);
    ASSERT_TRUE(waitForInput(QByteArray("\x50\x60\x70\x80", 4)));

    session.CloseSlave();
    ASSERT_TRUE(waitForLine("Close: OK!"));
    EXPECT_FALSE(session.polling());
}

TEST_F(SerialSession, AConfigurationFaultAndAModuleChangeAt19200)
{
    BusSettings s = serialSettings("6 Byte In, 6 Byte Out", "19200");
    s.gsdFile = writeGsd("Module = \"6 Byte In, 6 Byte Out\" 0x35\nEndModule\n");
    session.setSettings(s);
    ASSERT_TRUE(session.startUp());
    ASSERT_TRUE(waitForLine("Open: Error! DP_CFG_ERROR")) << lines.join('\n').toStdString();

    session.beginModuleChange();
    session.setSettings(serialSettings("128 Byte In, 128 Byte Out", "19200"));
    const int from = int(lines.size());
    ASSERT_TRUE(session.finishModuleChange(true));
    ASSERT_TRUE(waitForLine("Open: OK!", from)) << lines.mid(from).join('\n').toStdString();
    const QByteArray out(128, '\x5A');
    EXPECT_EQ(session.send(out), Send::Written);
    ASSERT_TRUE(waitForInput(out));
}

TEST_F(SerialSession, APortThatDoesNotOpenStopsTheStartUpWithItsNameAndTheReason)
{
    struct Case {
        std::string port, baud;
        QString reason;
    };
    const QList<Case> cases{
        {"/dev/tolvik-no-such-port", "187500", " Port /dev/tolvik-no-such-port: No such file or directory"},
        {"COM99", "187500", " Port COM99: no such serial port on this machine"},
        {"/dev/null", "187500", " Port /dev/null: Inappropriate ioctl for device"},
        {sim->lines().first().toStdString(), "115200",
         " Port " + sim->lines().first() + ": the baud rate is not one of PROFIBUS"},
    };
    for (const Case& c : cases) {
        TolvikSession one;
        QStringList said;
        QSignalSpy shown(&one, &TolvikSession::showStateWindow);
        QObject::connect(&one, &TolvikSession::stateLine, [&](const QString& l) { said << l; });
        BusSettings s = serialSettings("4 Byte In, 4 Byte Out", c.baud);
        s.port = c.port;
        one.setSettings(s);
        ASSERT_TRUE(one.startUp());
        const int failed = int(said.indexOf("DP_CONVERTER_FAILED"));
        ASSERT_GE(failed, 0) << c.port;
        EXPECT_EQ(said.value(failed + 1), c.reason) << said.join('\n').toStdString();
        EXPECT_EQ(one.startError(), "DP_CONVERTER_FAILED:" + c.reason);
        EXPECT_EQ(shown.count(), 1) << c.port;
        EXPECT_TRUE(said.contains("Unable to open slave"));
        EXPECT_FALSE(one.driverStarted());
    }
}

TEST_F(SerialSession, GarbledAnswersOnTheLineAreCountedInAStateLine)
{
    ASSERT_NO_FATAL_FAILURE(startOnOwnLine());
    // Noise and a cut-short telegram while the master asks for the slave, 60 times.
    const QRegularExpression counted("^\\d+ bad telegrams received \\(\\d+ in all\\)$");
    const auto said = [&] { return !lines.filter(counted).isEmpty(); };
    for (int i = 0; i < 60 && !said(); ++i) {
        ASSERT_TRUE(line.write(i % 2 ? QByteArray("\x55\xAA\x13", 3) : QByteArray("\x68\x05\x05\x68\x00", 5)));
        QTest::qWait(50);
    }
    EXPECT_TRUE(bb::test::waitUntil(said, 1500)) << lines.join('\n').toStdString();
}

TEST_F(SerialSession, TheProgramEndReleasesTheSlaveOnTheBusBeforeTheDriverStops)
{
    session.setSettings(serialSettings("4 Byte In, 4 Byte Out", "19200"));
    ASSERT_TRUE(session.startUp());
    ASSERT_TRUE(waitForLine("Open: OK!")) << lines.join('\n').toStdString();
    const int from = int(lines.size());
    QSignalSpy ended(&session, &TolvikSession::programEnded);
    session.endProgram();
    ASSERT_TRUE(bb::test::waitUntil([&] { return !ended.isEmpty(); })) << lines.mid(from).join('\n').toStdString();
    EXPECT_TRUE(ended[0][0].toString().isEmpty());
    EXPECT_EQ(session.driver(), nullptr);
    EXPECT_GE(lines.indexOf("Close: OK!", from), 0) << lines.mid(from).join('\n').toStdString();
    // Set_Prm to station 1 (SAP 61 from SAP 62) with Unlock_Req.
    const auto released = [&] {
        for (const QString& l : sim->lines())
            if (l.startsWith("rx;68 ") && l.contains(" 81 80 ") && l.contains(" 3D 3E 40 "))
                return true;
        return false;
    };
    EXPECT_TRUE(bb::test::waitUntil(released, 2000)) << sim->lines().join('\n').toStdString();
}

TEST_F(SerialSession, AHungUpPortStopsTheMasterOnceAndRefusesTheBusUntilAStartUp)
{
    QStringList lost;
    QObject::connect(&session, &TolvikSession::portLost, [&](const QString& t) { lost << t; });
    ASSERT_NO_FATAL_FAILURE(startOnOwnLine());
    // The open is under way (nobody answers on this line) when the line hangs up.
    line.closeMaster();
    ASSERT_TRUE(bb::test::waitUntil([&] { return !lost.isEmpty(); })) << lines.join('\n').toStdString();
    EXPECT_TRUE(lost[0].startsWith("Port " + line.path() + " lost: ")) << lost[0].toStdString();
    EXPECT_TRUE(lines.contains(lost[0]));
    ASSERT_TRUE(waitForLine("Open: Error! DP_CONVERTER_FAILED")) << lines.join('\n').toStdString();
    EXPECT_FALSE(session.polling());
    // A Send no longer claims to reach the slave.
    const int from = int(lines.size());
    EXPECT_EQ(session.send(QByteArray("\x01\x02\x03\x04", 4)), Send::Failed);
    EXPECT_TRUE(lines.indexOf("Unable to write slave data", from) >= 0);
    QTest::qWait(300);
    EXPECT_EQ(lost.size(), 1);
}

TEST_F(SerialSession, AHangUpWhileExchangingStopsThePollAndTheBoxSaysSo)
{
    session.setSettings(serialSettings("4 Byte In, 4 Byte Out"));
    QStringList lost;
    QObject::connect(&session, &TolvikSession::portLost, [&](const QString& t) { lost << t; });
    ASSERT_TRUE(session.startUp());
    ASSERT_TRUE(waitForLine("Open: OK!")) << lines.join('\n').toStdString();
    ASSERT_TRUE(session.polling());
    sim.reset();  // the simulator's end of the line closes
    ASSERT_TRUE(bb::test::waitUntil([&] { return !lost.isEmpty(); })) << lines.join('\n').toStdString();
    EXPECT_FALSE(session.polling());
    EXPECT_EQ(session.send(QByteArray("\x01\x02\x03\x04", 4)), Send::Failed);
    // A module change starts the driver anew on the port, which is gone: it says so.
    session.beginModuleChange();
    const int from = int(lines.size());
    ASSERT_TRUE(session.finishModuleChange(false));
    EXPECT_TRUE(lines.indexOf("DP_CONVERTER_FAILED", from) >= 0) << lines.mid(from).join('\n').toStdString();
}


// On a line of the test's own at 9600 bit/s nobody answers: the master sends its
// token and the Slave_Diag request again and again. Every write the link makes is
// one telegram, and each comes only after the one before it has left the adapter
// (11 bits a character) and the line stayed idle for 33 bits: the token at 9600
// takes 3.4 ms, then 3.4 ms of idle line before the request.
TEST_F(SerialSession, AtNineThousandSixHundredEveryTelegramIsItsOwnWriteAfterTheIdleTime)
{
    ASSERT_TRUE(line.ok());
    struct Write {
        LinePacer::Micros at;
        QByteArray bytes;
    };
    // Shared with the driver's thread, which may still write after the test's end.
    struct Log {
        std::mutex mutex;
        std::vector<Write> writes;
    };
    const auto log = std::make_shared<Log>();
    session.setLinkFactory([log](const BusSettings& s) {
        auto link = std::make_unique<SerialLink>(ParseBaudRate(s.baudrate).value_or(0));
        link->setWriteObserver([log](LinePacer::Micros at, const QByteArray& bytes) {
            const std::lock_guard lock(log->mutex);
            log->writes.push_back({at, bytes});
        });
        return link;
    });
    std::mutex& mutex = log->mutex;
    std::vector<Write>& writes = log->writes;
    BusSettings s = serialSettings("4 Byte In, 4 Byte Out", "9600");
    s.port = line.path().toStdString();
    session.setSettings(s);
    ASSERT_TRUE(session.startUp());
    const QByteArray token("\xDC\x00\x00", 3);
    const auto tokens = [&] {
        const std::lock_guard lock(mutex);
        return std::count_if(writes.begin(), writes.end(), [&](const Write& w) { return w.bytes == token; });
    };
    // Whatever reaches the line's far end is read away so the line never fills.
    ASSERT_TRUE(bb::test::waitUntil([&] { line.read(4096, 1); return tokens() >= 3; }, 3000));
    const std::lock_guard lock(mutex);
    int afterToken = 0;
    for (std::size_t i = 0; i + 1 < writes.size(); ++i) {
        const QByteArray& b = writes[i].bytes;
        ASSERT_TRUE(b == token || b.startsWith('\x68') || b.startsWith('\x10')) << b.toHex(' ').toStdString();
        const double gapMs = double(writes[i + 1].at - writes[i].at) / 1000.0;
        const double leastMs = double(b.size() * 11 + 33) / 9.6;
        EXPECT_GE(gapMs, leastMs) << "after " << b.toHex(' ').toStdString();
        afterToken += b == token;
    }
    EXPECT_GE(afterToken, 2);
}

}  // namespace
}  // namespace tolvik::test
