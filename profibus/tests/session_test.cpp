// The whole session on the simulated back-end: the driver on its own thread, its
// messages back on this thread, the poll, Send, the module change and DPV1.
#include "profibus/tests/session_fixture.h"

#include <QTest>

#include "profibus/io/driver_thread.h"
#include "profibus/io/simulated_link.h"

namespace tolvik::test {
namespace {

using Send = TolvikSession::SendResult;

struct Session : SessionFixture {
    // Start-up with a module of the sample file, until polling runs.
    void open(const std::string& module = "4 Byte In, 4 Byte Out")
    {
        session.setSettings(simSettings(module));
        ASSERT_TRUE(session.startUp());
        ASSERT_TRUE(waitForLine("Open: OK!")) << lines.join('\n').toStdString();
        ASSERT_TRUE(session.polling());
    }
};

TEST_F(Session, OpensWithAGsdModuleAndNarratesEveryStep)
{
    open();
    const int at = int(lines.indexOf("Command = open"));
    ASSERT_GE(at, 0);
    const QStringList expected{"  init: Load Settings from Registry", "  init: apply Settings", "  init: open slave",
                               "Initializing...!", "Init OK!", "Command = open", "Got message:"};
    EXPECT_EQ(lines.mid(0, expected.size()), expected);
    // The open job's message: its ID in lParam, then the result fetched for it.
    const QString job = lines[at + 2].section("lParam = ", 1).section(' ', 0, 0);
    EXPECT_EQ(lines[at + 2], "Async operation finished!  lParam = " + job + " wParam = 1");
    EXPECT_EQ(lines[at + 3], "Got async result! ID = " + job);
    EXPECT_EQ(lines[at + 4], "Open: OK!");
    EXPECT_EQ(lines[at + 5], "");
    EXPECT_EQ(session.inputLength(), 4);
    EXPECT_EQ(session.outputLength(), 4);
}

TEST_F(Session, ExchangesDataBothWaysAndWritesOnlyOnChange)
{
    QSignalSpy diagnosis(&session, &TolvikSession::diagnosisShown);
    open();
    ASSERT_TRUE(bb::test::waitUntil([&] { return !diagnosis.isEmpty(); }));
    EXPECT_EQ(diagnosis.last()[0].toString(), "Slave 1: 4 Byte In, 4 Byte Out");
    // A slave in data exchange: no fault bits, the master's address in octet 4.
    EXPECT_EQ(diagnosis.last()[1].toString(), "00 0C 00 00 20 79 ");
    EXPECT_EQ(diagnosis.last()[2].toString(), "");

    EXPECT_EQ(session.send(QByteArray("\x01\x02\x03\x04", 4)), Send::Written);
    // The slave echoes its outputs into its inputs: the change reaches the monitor.
    ASSERT_TRUE(waitForInput(QByteArray("\x01\x02\x03\x04", 4))) << inputs.size();
    EXPECT_EQ(session.send(QByteArray("\x01\x02\x03\x04", 4)), Send::Unchanged);
    const int seen = int(inputs.size());
    // Unchanged inputs give no further entries, though the poll goes on.
    const int polls = int(diagnosis.size());
    ASSERT_TRUE(bb::test::waitUntil([&] { return diagnosis.size() >= polls + 3; }));
    EXPECT_EQ(inputs.size(), seen);

    EXPECT_EQ(session.send(QByteArray("\xFF\x00\xFF\x00", 4)), Send::Written);
    ASSERT_TRUE(waitForInput(QByteArray("\xFF\x00\xFF\x00", 4)));
}

TEST_F(Session, ALineOfAnotherLengthIsNeverWritten)
{
    open();
    for (const QByteArray& line : {QByteArray("\x01\x02\x03", 3), QByteArray("\x01\x02\x03\x04\x05", 5), QByteArray()})
        EXPECT_EQ(session.send(line), Send::WrongLength) << line.toHex().constData();
    EXPECT_EQ(session.outputImage(), QByteArray(4, '\0'));
    EXPECT_EQ(count("Unable to write"), 0);
}

TEST_F(Session, AFailedWriteLeavesTheOutputImageSoTheSameLineIsWrittenAgain)
{
    open();
    BusSettings s = session.settings();
    s.slaveId = "5";  // a slave the driver has not opened: the write is refused
    session.setSettings(s);
    EXPECT_EQ(session.send(QByteArray("\x0A\x0B\x0C\x0D", 4)), Send::Failed);
    EXPECT_EQ(count("Unable to write slave data"), 1);
    EXPECT_EQ(session.outputImage(), QByteArray(4, '\0'));
    s.slaveId = "1";
    session.setSettings(s);
    EXPECT_EQ(session.send(QByteArray("\x0A\x0B\x0C\x0D", 4)), Send::Written);
    ASSERT_TRUE(waitForInput(QByteArray("\x0A\x0B\x0C\x0D", 4)));
}

TEST_F(Session, ASlaveIdThatIsNoNumberStopsOpenPollWriteAndClose)
{
    open();
    BusSettings s = session.settings();
    s.slaveId = "eins";
    session.setSettings(s);
    const int from = int(lines.size());
    session.OpenSlave();
    session.ReadSlave();
    EXPECT_EQ(session.send(QByteArray("\x01\x01\x01\x01", 4)), Send::Failed);
    session.CloseSlave();
    EXPECT_EQ(lines.mid(from), QStringList(4, "Unvalid DP slave address!"));
}

TEST_F(Session, AConfigurationTheSlaveRefusesGivesItsFaultByName)
{
    // 6 bytes in and out: no module of the gateway, so Chk_Cfg fails.
    BusSettings s = simSettings("6 Byte In, 6 Byte Out");
    s.gsdFile = writeGsd("Module = \"6 Byte In, 6 Byte Out\" 0x35\nEndModule\n");
    session.setSettings(s);
    ASSERT_TRUE(session.startUp());
    ASSERT_TRUE(waitForLine("Open: Error! DP_CFG_ERROR")) << lines.join('\n').toStdString();
    EXPECT_FALSE(session.polling());
}

TEST_F(Session, ASlaveThatIsNotThereIsNotFound)
{
    BusSettings s = simSettings("4 Byte In, 4 Byte Out");
    s.slaveId = "7";
    session.setSettings(s);
    // The simulated gateway stays at address 1.
    session.setLinkFactory([](const BusSettings& b) {
        BusSettings at1 = b;
        at1.slaveId = "1";
        return TolvikSession::MakeLink(at1);
    });
    ASSERT_TRUE(session.startUp());
    ASSERT_TRUE(waitForLine("Open: Error! DP_SLAVE_NOT_FOUND", 0, 10000)) << lines.join('\n').toStdString();
    EXPECT_FALSE(session.polling());
}

TEST_F(Session, StartUpWithAMissingFileOrModuleSaysSoAndStartsNothing)
{
    QSignalSpy shown(&session, &TolvikSession::showStateWindow);
    const QStringList failed{"ERROR", "-----", " Program initialization failed",
                             " Please complete settings and restart program."};
    BusSettings s = simSettings("4 Byte In, 4 Byte Out");
    s.gsdFile = dir.filePath("missing.gsd").toStdString();
    session.setSettings(s);
    EXPECT_FALSE(session.startUp());
    EXPECT_EQ(lines.mid(2, 4), failed);

    lines.clear();
    session.setSettings(simSettings("3 Byte In"));
    EXPECT_FALSE(session.startUp());
    EXPECT_EQ(lines.mid(2, 4), failed);
    EXPECT_EQ(lines.last(), " Configuration not in file");
    EXPECT_EQ(shown.size(), 2);
    EXPECT_EQ(session.driver(), nullptr);
}

TEST_F(Session, WithoutADriverTheModuleChangeAndTheProgramEndGoOnAtOnce)
{
    session.setSettings(simSettings("3 Byte In"));
    ASSERT_FALSE(session.startUp());
    ASSERT_EQ(session.driver(), nullptr);
    QSignalSpy ready(&session, &TolvikSession::moduleChoiceReady);
    QSignalSpy ended(&session, &TolvikSession::programEnded);
    lines.clear();
    session.beginModuleChange();
    EXPECT_EQ(ready.size(), 1);
    EXPECT_EQ(lines, (QStringList{"CHANGE MODULE", "  module: Close Slave", "  module: select module"}));
    EXPECT_FALSE(session.driverStarted());
    session.endProgram();
    ASSERT_EQ(ended.size(), 1);
    EXPECT_TRUE(ended[0][0].toString().isEmpty());
    EXPECT_EQ(lines.size(), 3) << "nothing to close, nothing said";
}

TEST_F(Session, SendsRuleIsTheOutputLengthAndSaysByHowMuchALineMissesIt)
{
    open("4 Byte In, 4 Byte Out");
    struct Case {
        qsizetype count;
        bool allowed;
        QString text;
    };
    for (const Case& c : {Case{4, true, "data length ok"}, Case{3, false, "wrong data length (3<>4)"},
                          Case{0, false, "wrong data length (0<>4)"}, Case{5, false, "wrong data length (5<>4)"}}) {
        EXPECT_EQ(session.sendAllowed(c.count), c.allowed) << c.count;
        EXPECT_EQ(session.dataLengthText(c.count), c.text);
    }
    EXPECT_EQ(session.send("ABC"), Send::WrongLength);
}

TEST_F(Session, AMessageWithNoResultWaitingSaysSo)
{
    open();
    const int from = int(lines.size());
    session.onJobFinished(99);
    EXPECT_EQ(lines.mid(from), (QStringList{"Got message:", "Async operation finished!  lParam = 99 wParam = 1",
                                            "DP_NORESULT", ""}));
    session.onUnknownNotice();
    EXPECT_EQ(lines.mid(from + 4), (QStringList{"Got message:", "Unknown message! "}));
}

TEST_F(Session, CloseStopsThePoll)
{
    open();
    session.CloseSlave();
    ASSERT_TRUE(waitForLine("Close: OK!"));
    EXPECT_FALSE(session.polling());
}

TEST_F(Session, AModuleChangeRestartsTheMasterOnTheNewModule)
{
    QSignalSpy diagnosis(&session, &TolvikSession::diagnosisShown);
    open();
    QSignalSpy ready(&session, &TolvikSession::moduleChoiceReady);
    int from = int(lines.size());
    session.beginModuleChange();
    EXPECT_FALSE(session.polling());
    EXPECT_EQ(lines.mid(from, 3), (QStringList{"CHANGE MODULE", "  module: Close Slave", "  module: select module"}));
    ASSERT_TRUE(bb::test::waitUntil([&] { return !ready.isEmpty(); }));
    EXPECT_FALSE(session.driverStarted());
    // The slave was released before the driver stopped, and its result narrated.
    EXPECT_GE(lines.indexOf("Close: OK!", from), 0) << lines.mid(from).join('\n').toStdString();
    QTest::qWait(200);  // the dialog's time: nothing of the old driver arrives late
    EXPECT_FALSE(lines.contains("DP_NOT_OPEN")) << lines.mid(from).join('\n').toStdString();
    from = int(lines.size());
    BusSettings s = session.settings();
    s.modulName = "8 Byte In, 8 Byte Out";
    session.setSettings(s);
    ASSERT_TRUE(session.finishModuleChange(true));
    EXPECT_EQ(lines[from], "  module: store new module in registry");
    ASSERT_TRUE(waitForLine("Open: OK!", from)) << lines.mid(from).join('\n').toStdString();
    diagnosis.clear();
    ASSERT_TRUE(bb::test::waitUntil([&] { return !diagnosis.isEmpty(); }));
    EXPECT_EQ(diagnosis.last()[0].toString(), "Slave 1: 8 Byte In, 8 Byte Out");
    EXPECT_EQ(session.send(QByteArray(8, '\x11')), Send::Written);
    ASSERT_TRUE(waitForInput(QByteArray(8, '\x11')));
    EXPECT_FALSE(lines.contains("DP_NOT_OPEN"));
}

TEST_F(Session, Dpv1ReadsWithAGoodAndABadIndexAndStopConnWaitsForClosed)
{
    QSignalSpy connection(&session, &TolvikSession::dpv1ConnectionChanged);
    QSignalSpy dpv1In(&session, &TolvikSession::dpv1In);
    QSignalSpy stopped(&session, &TolvikSession::stopConnFinished);
    open();
    session.StartConn();
    EXPECT_TRUE(lines.contains("New DPE connection created! Connection reference: 1"));
    EXPECT_TRUE(lines.contains("DPE initiate request ok!"));
    ASSERT_EQ(connection.size(), 1);
    EXPECT_TRUE(connection[0][0].toBool());
    ASSERT_TRUE(waitForLine("DPE Initiate confirmation positive!")) << lines.join('\n').toStdString();

    int from = int(lines.size());
    session.ReadRecord("0", "0", "4");
    EXPECT_EQ(lines.mid(from), (QStringList{"DPE Read Data:", "Using DPE connection reference 1", "Using DPE slot 0",
                                            "Using DPE index 0", "DPE telegram length: 4",
                                            "Sending DPE read data request...", "DPE read data request ok!"}));
    ASSERT_TRUE(waitForLine("DPE Read confirmation positive!", from)) << lines.mid(from).join('\n').toStdString();
    ASSERT_EQ(dpv1In.size(), 1);
    EXPECT_EQ(dpv1In[0][0].toString(), " 2A 00 20 79");

    from = int(lines.size());
    session.ReadRecord("0", "9", "1");  // no record at index 9
    ASSERT_TRUE(waitForLine("DPE Read confirmation negative!", from)) << lines.mid(from).join('\n').toStdString();
    EXPECT_EQ(dpv1In.size(), 1);

    // Out of its field or no number: refused before anything is sent.
    from = int(lines.size());
    session.ReadRecord("300", "0", "1");
    session.ReadRecord("0", "x", "1");
    EXPECT_EQ(lines.mid(from), (QStringList{"DPE Read Data:", "Using DPE connection reference 1", "Using DPE slot 300",
                                            "Using DPE index 0", "DPE telegram length: 1", "Slot out of range (0..255)!",
                                            "DPE Read Data:", "Using DPE connection reference 1", "Using DPE slot 0",
                                            "Unvalid index!"}));

    session.StopConn();
    EXPECT_TRUE(session.stopConnWaiting());
    ASSERT_TRUE(bb::test::waitUntil([&] { return !stopped.isEmpty(); }));
    EXPECT_TRUE(lines.contains("DPE Closed Indication!"));
    EXPECT_EQ(lines.last(), "DPE connection has been destroyed! Ref: 1");
    EXPECT_FALSE(connection.last()[0].toBool());
}

TEST_F(Session, StopConnGivesUpWaitingForTheClosedIndicationAndStillDestroys)
{
    QSignalSpy stopped(&session, &TolvikSession::stopConnFinished);
    MasterTiming timing;
    timing.stopConnGiveUpMs = 300;
    session.setTiming(timing);
    open();
    // No connection to abort: the driver refuses the abort, so no Closed indication comes.
    const int from = int(lines.size());
    session.StopConn();
    EXPECT_TRUE(lines.contains("Unable to send abort request! Ref: 0")) << lines.mid(from).join('\n').toStdString();
    EXPECT_TRUE(session.stopConnWaiting());
    session.StopConn();  // one StopConn at a time
    EXPECT_EQ(count("DPE Abort Slave:", from), 1);
    ASSERT_TRUE(bb::test::waitUntil([&] { return !stopped.isEmpty(); })) << lines.mid(from).join('\n').toStdString();
    EXPECT_FALSE(session.stopConnWaiting());
    EXPECT_FALSE(lines.mid(from).contains("DPE Closed Indication!")) << lines.mid(from).join('\n').toStdString();
    const QStringList end{"DPE Destroy Connection:", "Unable to destroy DPE connection! Ref: 0"};
    EXPECT_EQ(lines.mid(lines.size() - 2), end) << lines.mid(from).join('\n').toStdString();
    EXPECT_EQ(stopped.size(), 1);
}

TEST_F(Session, Dpv1TransportOfTheOutLineAndTooLongALineRefused)
{
    open();
    session.StartConn();
    ASSERT_TRUE(waitForLine("DPE Initiate confirmation positive!"));
    session.setDpv1Out(QByteArray("\x01\x02", 2));
    int from = int(lines.size());
    session.Transfer("1", "1");
    EXPECT_TRUE(lines.mid(from).contains("DPE Telegram Length: 2"));
    EXPECT_TRUE(lines.mid(from).contains("DPE data transport ok!"));
    ASSERT_TRUE(waitForLine("DPE Data Transport confirmation positive!", from)) << lines.mid(from).join('\n').toStdString();

    session.setDpv1Out(QByteArray(274, 'x'));
    from = int(lines.size());
    session.Transfer("1", "1");
    EXPECT_EQ(lines.last(), "Too many DPV1 data bytes (at most 240)!");
    EXPECT_EQ(count("Sending DPE transport", from), 0);
}

TEST_F(Session, StartConnWithASlaveIdThatIsNoNumberLeavesNoConnectionBehind)
{
    QSignalSpy messages(&session, &TolvikSession::message);
    open();
    BusSettings s = session.settings();
    s.slaveId = "x";
    session.setSettings(s);
    session.StartConn();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0][0].toString(), "'x' is not a valid integer value");
    EXPECT_FALSE(lines.contains("Sending DPE initiate request..."));
    // The connection it created is gone: destroying it again is refused.
    EXPECT_NE(DpCode(session.driver()->DPEDestroyConnection(session.dpeReference())), DP_NO_ERROR);
}

TEST(DriverNotices, AFinishedJobAndAWaitingDpv1ResultComeAsTypedSignalsOnlyWhenRegistered)
{
    DriverThread driver([] { return std::make_unique<SimulatedLink>(SampleSlaveSettings(1)); });
    QSignalSpy jobs(&driver, &DriverThread::jobFinished);
    QSignalSpy dpv1(&driver, &DriverThread::dpv1ResultWaiting);
    QSignalSpy unknown(&driver, &DriverThread::unknownNotice);
    ASSERT_EQ(driver.DPInit("fdlrs", "SIM" + std::string(TolvikSession::kParameterTail)), DP_NO_ERROR);
    ASSERT_EQ(driver.DPEnableCommThread(1), DP_NO_ERROR);
    TDPSlave rec;
    rec.stationStatus = 0x88;
    const std::uint8_t cfg[] = {0x31};
    rec.setConfiguration(cfg);
    // Not registered yet: the open's end says nothing.
    ASSERT_EQ(DpCode(driver.DPOpenSlave(1, rec, 0)), DP_INCOMPLETE);
    TDPAsyncResult r;
    ASSERT_TRUE(bb::test::waitUntil([&] { return driver.DPGetAsyncResult(r) == DP_NO_ERROR; }, 5000));
    // The driver posted before it handed the result out: deliver what is posted.
    QCoreApplication::sendPostedEvents(&driver);
    EXPECT_EQ(jobs.count(), 0);
    ASSERT_EQ(driver.registerNotices(), DP_NO_ERROR);
    const std::uint32_t close = driver.DPCloseSlave(1);
    ASSERT_EQ(DpCode(close), DP_INCOMPLETE);
    ASSERT_TRUE(jobs.wait(5000));
    EXPECT_EQ(jobs.at(0).at(0).toUInt(), DpJobId(close));
    std::uint32_t ref = 0;
    ASSERT_EQ(driver.DPECreateConnection(ref), DP_NO_ERROR);
    ASSERT_EQ(driver.DPESendRequest(MakeInitiateRequest(ref, 1)), DP_NO_ERROR);
    ASSERT_TRUE(dpv1.wait(5000));
    EXPECT_EQ(jobs.count(), 1);
    EXPECT_EQ(unknown.count(), 0);
}

}  // namespace
}  // namespace tolvik::test
