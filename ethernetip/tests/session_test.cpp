// GristelSession against gristel-sim over real sockets: scan, the class 1 connection
// with multicast input, Send, Remove, the watchdog and the error paths. The session
// never waits inside a call: each test waits on the event loop for the signal that
// ends a step.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "ethernetip/core/encap_requests.h"
#include "common/core/ipv4_text.h"
#include "ethernetip/io/gristel_session.h"
#include "common/testing/sim_process.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace gristel;

namespace {

// The menu items as a window enables them from what the session says happened.
struct MenuWitness {
    bool scan = true;
    bool settings = true;
    bool start = false;
};

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SessionTiming t;
        t.rescanPauseMs = 0;
        t.closePauseMs = 0;
        session.setTiming(t);
        settings.deviceAddress = "127.0.0.2";
        settings.intervalIndex = 0;  // 100 ms
        session.setOwnAddress(QStringLiteral("127.0.0.1"));
        QObject::connect(&session, &GristelSession::stateLine, [this](const QString& l) { state << l; });
        QObject::connect(&session, &GristelSession::statePanel, [this](const QString& l) { panel << l; });
        QObject::connect(&session, &GristelSession::message, [this](const QString& l) { messages << l; });
        QObject::connect(&session, &GristelSession::errorRaised, [this](const QString& l) { errors << l; });
        QObject::connect(&session, &GristelSession::inputTelegram, [this](const QByteArray& b) { inputs << b; });
        QObject::connect(&session, &GristelSession::scanStarted, [this] { menus.start = false; });
        QObject::connect(&session, &GristelSession::scanFinished, [this](bool ok) { menus.start = menus.start || ok; });
        QObject::connect(&session, &GristelSession::connectionStarting, [this] { menus = {false, false, false}; });
        QObject::connect(&session, &GristelSession::connectionRemoved, [this] { menus = {true, true, true}; });
    }
    void TearDown() override
    {
        // The test's simulator is gone: a Forward Close here waits for nothing.
        shortReplyWait();
        if (session.ioState() != IoConnection::kIdle)
            session.stopIo();
        shutdown();
    }
    // A command, then the event loop until the session has finished with it.
    void settle() { EXPECT_TRUE(QTest::qWaitFor([&] { return !session.busy(); }, 6000)); }
    void scan()
    {
        session.scanDevice();
        settle();
    }
    void start()
    {
        session.startIo();
        settle();
    }
    void shutdown()
    {
        session.shutdown();
        settle();
    }
    void shortReplyWait()
    {
        SessionTiming t;
        t.replyWaitMs = 300;  // for a reply that never comes
        t.rescanPauseMs = 0;
        t.closePauseMs = 0;
        session.setTiming(t);
    }
    void use(const GristelSettings& s)
    {
        session.setSettings(s);
        session.applySettings();
    }
    // Scan and Start against a running simulator; true once input frames arrive.
    bool connectToSim()
    {
        use(settings);
        scan();
        if (!menus.start)
            return false;
        session.startIo();
        return QTest::qWaitFor([&] { return session.ioState() == IoConnection::kReceiving; }, 3000);
    }

    GristelSession session;
    GristelSettings settings;
    MenuWitness menus;
    QStringList state, panel, messages, errors;
    QList<QByteArray> inputs;
};

TEST_F(SessionTest, ScanRegistersSessionAndReadsIdentity)
{
    bb::test::SimProcess sim(GRISTEL_SIM_PATH, {"--product-name", "Gateway 9"});
    ASSERT_TRUE(sim.waitForLine("listening;"));
    use(settings);
    scan();
    EXPECT_TRUE(menus.start);
    EXPECT_TRUE(session.tcpConnected());
    EXPECT_TRUE(state.contains(QStringLiteral("Sessionhandle65537"))) << state.join('|').toStdString();
    EXPECT_TRUE(state.contains(QStringLiteral("Gateway 9")));
    EXPECT_EQ(state.last(), QStringLiteral("Device found 127.0.0.2"));
    EXPECT_EQ(panel.first(), QStringLiteral("Scanning..."));
    ASSERT_TRUE(sim.waitForLine("get_attr;1;1;7", 1000));
    for (const char* a : {"get_attr;1;1;1", "get_attr;1;1;2", "get_attr;1;1;3"})
        EXPECT_GE(sim.indexOf(a), 0) << a;
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

TEST_F(SessionTest, ScanRefusesOtherNetworkAndReportsConnectFailure)
{
    settings.deviceAddress = "192.168.1.20";
    session.setOwnAddress(QStringLiteral("192.168.2.5"));
    use(settings);
    scan();
    EXPECT_EQ(messages, QStringList{QStringLiteral("Networkaddr does not match DeviceAddress")});
    EXPECT_FALSE(session.tcpConnected());

    // Nothing listens on 127.0.0.9 although it answers the echo: the connect fails.
    messages.clear();
    settings.deviceAddress = "127.0.0.9";
    session.setOwnAddress(QStringLiteral("127.0.0.1"));
    use(settings);
    scan();
    EXPECT_EQ(messages, QStringList{QStringLiteral("Error connecting to adress:127.0.0.9  on Portnumber 44818")});
    EXPECT_EQ(errors.size(), 1);
    EXPECT_FALSE(menus.start);
}

TEST_F(SessionTest, OutputsTravelToDeviceAndReturnAsMulticastInputs)
{
    bb::test::SimProcess sim(GRISTEL_SIM_PATH, {});
    ASSERT_TRUE(sim.waitForLine("listening;"));
    ASSERT_TRUE(connectToSim()) << state.join('|').toStdString();
    EXPECT_TRUE(state.contains(QStringLiteral("connected to 127.0.0.2")));
    EXPECT_EQ(bb::LongToIp(session.multicastAddress()), "239.192.1.64");
    EXPECT_FALSE(menus.scan || menus.settings || menus.start);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !inputs.isEmpty(); }, 2000));
    EXPECT_EQ(inputs.first(), QByteArray(8, '\0'));

    ASSERT_TRUE(session.sendOutput("ABCDEFGH"));
    ASSERT_TRUE(sim.waitForLine("output;1;41 42 43 44 45 46 47 48", 2000)) << sim.lines().join('|').toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return inputs.last() == "ABCDEFGH"; }, 2000));
    // Unchanged inputs keep arriving but add no monitor entry.
    const int entries = inputs.size();
    QTest::qWait(350);
    EXPECT_EQ(inputs.size(), entries);

    session.stopIo();
    EXPECT_EQ(session.ioState(), IoConnection::kIdle);
    EXPECT_TRUE(sim.waitForLine("connection;closed forward close", 1000));
    settle();
    EXPECT_EQ(panel.last(), QStringLiteral("disconnected"));
    EXPECT_TRUE(menus.scan && menus.settings && menus.start);
    EXPECT_FALSE(state.join('|').contains("Forwardclose Error"));
}

// A flood of datagrams into the UDP input while the event loop is busy elsewhere
// overflows a small receive buffer: the state window is told how many the system
// dropped, and the inputs go on.
TEST_F(SessionTest, DatagramsDroppedBySystemAreToldInTheStateWindow)
{
    bb::test::SimProcess sim(GRISTEL_SIM_PATH, {});
    ASSERT_TRUE(sim.waitForLine("listening;"));
    session.setUdpReceiveBufferRequest(4096);  // the kernel makes it its minimum
    ASSERT_TRUE(connectToSim()) << state.join('|').toStdString();
    EXPECT_GT(session.udpReceiveBuffer(), 0);

    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(2222);
    const QByteArray junk(64, 'j');
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ(::sendto(fd, junk.constData(), junk.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to),
                  junk.size());
    ::close(fd);
    const auto told = [&] {
        return state.filter(QStringLiteral(" datagrams dropped by the system")).value(0, QString());
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !told().isEmpty(); }, 3000)) << state.join('|').toStdString();
    const quint64 dropped = session.datagramsDroppedBySystem();
    EXPECT_GT(dropped, 0u);
    EXPECT_EQ(told(), QStringLiteral("%1 datagrams dropped by the system").arg(dropped));
    EXPECT_EQ(session.ioState(), IoConnection::kReceiving);
}

// A stock adapter: its own connection IDs (frames with another O->T ID are dropped),
// only the T->O socket-address item in the reply, and a first input count of 0.
TEST_F(SessionTest, StockAdapterRepliesAreFollowed)
{
    bb::test::SimProcess sim(GRISTEL_SIM_PATH, {"--to-sockaddr-only", "--first-sequence", "0", "--multicast", "239.192.9.9"});
    ASSERT_TRUE(sim.waitForLine("listening;"));
    ASSERT_TRUE(connectToSim()) << state.join('|').toStdString();
    EXPECT_EQ(bb::LongToIp(session.multicastAddress()), "239.192.9.9");
    EXPECT_NE(session.io().otConnectionId(), ConnectionIdsFromSerial(session.io().connectionSerial()).otId);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !inputs.isEmpty(); }, 2000));
    EXPECT_EQ(inputs.first(), QByteArray(8, '\0'));
    ASSERT_TRUE(session.sendOutput("ABCDEFGH"));
    ASSERT_TRUE(sim.waitForLine("output;1;41 42 43 44 45 46 47 48", 2000)) << sim.lines().join('|').toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return inputs.last() == "ABCDEFGH"; }, 2000));
    EXPECT_LT(sim.indexOf("output;unknown connection id"), 0);
}

TEST_F(SessionTest, WatchdogDropsSilentDeviceAfterSixFrames)
{
    bb::test::SimProcess sim(GRISTEL_SIM_PATH, {"--silent-after", "3"});
    ASSERT_TRUE(sim.waitForLine("listening;"));
    ASSERT_TRUE(connectToSim());
    int highestWatchdog = 0;
    QObject::connect(&session, &GristelSession::outputFrameSent,
                     [&] { highestWatchdog = std::max<int>(highestWatchdog, session.io().watchdog()); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.ioState() == IoConnection::kIdle; }, 3000));
    EXPECT_EQ(panel.last(), QStringLiteral("disconnected"));
    EXPECT_TRUE(sim.waitForLine("connection;closed forward close", 1000));
    EXPECT_EQ(highestWatchdog, 6);  // six output frames in a row without input, not fewer
}

TEST_F(SessionTest, RejectedForwardOpenIsExplainedAndConfigurationPointReachesDevice)
{
    bb::test::SimProcess sim(GRISTEL_SIM_PATH, {"--config-point", "151"});
    ASSERT_TRUE(sim.waitForLine("listening;"));
    use(settings);
    scan();
    start();
    EXPECT_TRUE(state.contains(QStringLiteral("Forwardopen Error : 1"))) << state.join('|').toStdString();
    EXPECT_TRUE(state.filter("extended status 0x0315").size() == 1);
    EXPECT_EQ(session.multicastAddress(), Get_MulticastIP(bb::IpToLong("127.0.0.2")));  // a refusal names no group
    EXPECT_EQ(session.ioState(), IoConnection::kIdle);
    session.stopIo();

    settings.configPoint = "151";
    use(settings);
    start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return session.ioState() == IoConnection::kReceiving; }, 3000));
}

TEST_F(SessionTest, WrongSizeRejectedWithExtendedStatus)
{
    bb::test::SimProcess sim(GRISTEL_SIM_PATH, {"--to-size", "16"});
    ASSERT_TRUE(sim.waitForLine("listening;"));
    use(settings);
    scan();
    start();
    EXPECT_EQ(state.filter("0x0128: invalid T->O size").size(), 1) << state.join('|').toStdString();
    EXPECT_EQ(state.filter("the device expects a connection size of 18 bytes (data size 16)").size(), 1);
    EXPECT_TRUE(sim.waitForLine("forward_open;error 0x01 0x0128", 1000));
}

TEST_F(SessionTest, SilentForwardOpenGoesOnWithComputedGroupUntilWatchdog)
{
    bb::test::SimProcess sim(GRISTEL_SIM_PATH, {"--no-forward-open-reply"});
    ASSERT_TRUE(sim.waitForLine("listening;"));
    shortReplyWait();
    use(settings);
    scan();
    int frames = 0;
    QObject::connect(&session, &GristelSession::outputFrameSent, [&] { ++frames; });
    start();
    EXPECT_TRUE(messages.contains(QStringLiteral("Device not responding")));
    EXPECT_EQ(bb::LongToIp(session.multicastAddress()), "239.192.1.64");
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.ioState() == IoConnection::kIdle; }, 5000));
    EXPECT_EQ(frames, 6);
}

TEST_F(SessionTest, RemoveWhileForwardOpenAwaitsReplyEndsStart)
{
    bb::test::SimProcess sim(GRISTEL_SIM_PATH, {"--no-forward-open-reply"});
    ASSERT_TRUE(sim.waitForLine("listening;"));
    shortReplyWait();
    use(settings);
    scan();
    int frames = 0;
    QObject::connect(&session, &GristelSession::outputFrameSent, [&] { ++frames; });
    QTimer::singleShot(100, &session, &GristelSession::stopIo);
    start();
    EXPECT_EQ(session.ioState(), IoConnection::kIdle);
    EXPECT_TRUE(menus.start);
    QTest::qWait(250);
    EXPECT_EQ(frames, 0);
}

TEST_F(SessionTest, SendBeforeConnectionGivesHints)
{
    QSignalSpy refused(&session, &GristelSession::sendRefused);
    EXPECT_FALSE(session.sendOutput("ABCDEFGH"));
    EXPECT_EQ(state.last(), QStringLiteral("2. Start class 1 connection (Menu:Options->Start Class 1 Connection)"));
    EXPECT_EQ(refused.size(), 1);  // the window shows its state window (400 wide) on it
}

TEST_F(SessionTest, ShutdownWhileReceivingClosesConnectionBeforeTcp)
{
    bb::test::SimProcess sim(GRISTEL_SIM_PATH, {});
    ASSERT_TRUE(sim.waitForLine("listening;"));
    ASSERT_TRUE(connectToSim());
    shutdown();
    EXPECT_TRUE(messages.contains(QStringLiteral("Class 1 Connection removed")));
    EXPECT_TRUE(state.contains(QStringLiteral("TCP-Connection closed")));
    ASSERT_TRUE(sim.waitForLine("tcp;closed", 2000));
    const int closed = sim.indexOf("connection;closed forward close");
    ASSERT_GE(closed, 0);
    EXPECT_LT(closed, sim.indexOf("tcp;closed"));
}

TEST_F(SessionTest, DeviceClosingTcpIsReported)
{
    auto sim = std::make_unique<bb::test::SimProcess>(GRISTEL_SIM_PATH, QStringList{});
    ASSERT_TRUE(sim->waitForLine("listening;"));
    use(settings);
    scan();
    ASSERT_TRUE(session.tcpConnected());
    sim.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !session.tcpConnected(); }, 2000));
    EXPECT_TRUE(messages.contains(QStringLiteral("Connection closed")));
    shutdown();
    EXPECT_FALSE(state.contains(QStringLiteral("TCP-Connection closed")));
}

// An input frame that overtakes the Forward Open reply must not leave the UDP
// socket unread: the inputs that follow are still read.
TEST_F(SessionTest, EarlyInputBeforeForwardOpenReplyKeepsInputsFlowing)
{
    bb::test::SimProcess sim(GRISTEL_SIM_PATH, {"--early-input"});
    ASSERT_TRUE(sim.waitForLine("listening;"));
    ASSERT_TRUE(connectToSim()) << state.join('|').toStdString();
    EXPECT_GE(sim.indexOf("input;early"), 0);
    ASSERT_TRUE(session.sendOutput("ABCDEFGH"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !inputs.isEmpty() && inputs.last() == "ABCDEFGH"; }, 2000));
}

// What a hostile adapter (or another host) sends as inputs is not taken: frames from
// another address, or with another T->O connection ID than the Forward Open reply
// named, neither connect nor keep the watchdog from ending the connection. The
// stock-adapter variants still connect.
TEST_F(SessionTest, InputsCountOnlyFromTheDeviceOnItsNamedConnection)
{
    struct Case {
        QStringList simArgs;
        bool connects;
    };
    const Case cases[] = {
        {{"--input-from", "127.0.0.3"}, false},
        {{"--input-connection-id", "305419896"}, false},
        {{"--echo-connection-ids"}, true},
        {{"--to-sockaddr-only"}, true},
    };
    for (const Case& c : cases) {
        const std::string name = c.simArgs.join(' ').toStdString();
        bb::test::SimProcess sim(GRISTEL_SIM_PATH, c.simArgs);
        ASSERT_TRUE(sim.waitForLine("listening;")) << name;
        inputs.clear();
        state.clear();
        bool removed = false;
        const auto watch = QObject::connect(&session, &GristelSession::connectionRemoved, [&] { removed = true; });
        use(settings);
        scan();
        start();
        ASSERT_TRUE(sim.waitForLine("input;first", 2000)) << name;  // the adapter produces
        if (c.connects) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return session.ioState() == IoConnection::kReceiving; }, 3000)) << name;
            session.stopIo();
        } else {
            EXPECT_TRUE(QTest::qWaitFor([&] { return removed; }, 3000)) << name << ": the watchdog ends it";
            EXPECT_TRUE(inputs.isEmpty()) << name;
            EXPECT_TRUE(state.filter("connected to").isEmpty()) << name;
        }
        QObject::disconnect(watch);
        settle();
    }
}

// A device that answers late: its first identity reply comes after the wait ran out
// and the reply to the next request right behind it. The late one is dropped, each
// request takes its own reply, and the product name is the name. The replies come
// 450 ms after the first request: past its 300 ms wait, and halfway through the wait
// of the request sent when that one ran out (not at its very end, where the reply
// and the time-out would race).
TEST_F(SessionTest, LateReplyIsNotTakenForTheNextRequest)
{
    bb::test::SimProcess sim(GRISTEL_SIM_PATH, {"--late-reply-ms", "450", "--product-name", "Gateway 9"});
    ASSERT_TRUE(sim.waitForLine("listening;"));
    shortReplyWait();
    use(settings);
    scan();
    EXPECT_TRUE(sim.waitForLine("reply;late ones sent", 1000));
    EXPECT_EQ(messages.count(QStringLiteral("Device not responding")), 1);
    EXPECT_TRUE(state.contains(QStringLiteral("Gateway 9"))) << state.join('|').toStdString();
    EXPECT_TRUE(menus.start);
}

}  // namespace
