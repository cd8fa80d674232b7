// VanmirSession over real loopback sockets, one fixture per role: the peers are
// Qt sockets or plain POSIX sockets in the same process and event loop.
#include "ethernet/io/vanmir_session.h"
#include "common/testing/pty_pair.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

using namespace vanmir;

namespace {

constexpr int kWaitMs = 5000;

// Everything the session said, in order.
struct Recorder {
    explicit Recorder(VanmirSession& s)
    {
        QObject::connect(&s, &VanmirSession::received, [this](const QByteArray& c) { chunks.push_back(c); });
        QObject::connect(&s, &VanmirSession::logLine, [this](const QString& l) { lines << l; });
        QObject::connect(&s, &VanmirSession::errorRaised, [this](const QString& e) { errors << e; });
        QObject::connect(&s, &VanmirSession::startFinished, [this](bool ok) { starts.push_back(ok); });
    }
    qsizetype receivedBytes() const
    {
        qsizetype n = 0;
        for (const auto& c : chunks)
            n += c.size();
        return n;
    }
    std::vector<QByteArray> chunks;
    QStringList lines;
    QStringList errors;
    std::vector<bool> starts;
};

EthernetSettings serverSettings()
{
    EthernetSettings s;
    s.Functionality = "Server";
    s.Locale_Port = "0";  // any free port; the test reads it back
    return s;
}

}  // namespace

class ServerRole : public ::testing::Test {
protected:
    void SetUp() override
    {
        session.start(serverSettings());
        ASSERT_EQ(rec.starts, std::vector<bool>{true});
        port = session.boundPort();
        ASSERT_NE(port, 0);
    }
    // Connects n clients and waits until the session has accepted them all.
    // One client at a time, each waited for in the event loop: a blocking wait
    // would keep the session from accepting, and with the backlog of 5 a burst of
    // connects would see SYNs dropped and retried a second later.
    void addClients(int n)
    {
        for (int i = 0; i < n; ++i) {
            const int before = accepted;
            clients.push_back(std::make_unique<QTcpSocket>());
            QTcpSocket* c = clients.back().get();
            c->connectToHost(QHostAddress::LocalHost, port);
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return accepted == before + 1 && c->state() == QAbstractSocket::ConnectedState; }, kWaitMs));
        }
    }

    VanmirSession session;
    Recorder rec{session};
    int accepted = 0;
    QMetaObject::Connection counting =
        QObject::connect(&session, &VanmirSession::clientAccepted, [this](qintptr, bool) { ++accepted; });
    quint16 port = 0;
    std::vector<std::unique_ptr<QTcpSocket>> clients;
};

TEST_F(ServerRole, SeventeenthClientIsAcceptedAndShownButNotSentTo)
{
    addClients(17);
    EXPECT_EQ(session.exchange().clients().count(), 16u);
    EXPECT_TRUE(session.connected());
    EXPECT_TRUE(rec.lines.contains("Server started"));
    EXPECT_EQ(rec.lines.filter("New Client: ").size(), 16);

    ASSERT_TRUE(session.send("hello", {}, {}));
    for (int i = 0; i < 16; ++i) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return clients[i]->bytesAvailable() >= 5; }, kWaitMs)) << i;
        EXPECT_EQ(clients[i]->readAll(), "hello");
    }
    // Loopback delivers a send at once: had the 17th been sent to, it would hold it by now.
    QTest::qWait(50);
    EXPECT_EQ(clients[16]->bytesAvailable(), 0);

    // Its data are shown like any other client's.
    clients[16]->write("from17");
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.receivedBytes() == 6; }, kWaitMs));
    EXPECT_EQ(rec.chunks.back(), "from17");
}

TEST_F(ServerRole, SendReachesBothClientsAndConnectedHoldsUntilTheLastLeaves)
{
    addClients(2);
    ASSERT_TRUE(session.send("AB", {}, {}));
    for (auto& c : clients) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return c->bytesAvailable() == 2; }, kWaitMs));
        EXPECT_EQ(c->readAll(), "AB");
    }

    clients[0]->disconnectFromHost();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.lines.filter(" closed").size() == 1; }, kWaitMs));
    EXPECT_TRUE(session.connected());
    EXPECT_EQ(session.exchange().clients().count(), 1u);
    // The read of 0 bytes at the peer's close is shown as an empty chunk.
    ASSERT_FALSE(rec.chunks.empty());
    EXPECT_TRUE(rec.chunks.back().isEmpty());

    clients[1]->disconnectFromHost();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.lines.filter(" closed").size() == 2; }, kWaitMs));
    EXPECT_FALSE(session.connected());
    EXPECT_TRUE(rec.lines.last().startsWith("Socket:"));
}

TEST_F(ServerRole, BurstArrivesAsChunksOfAtMost1501Bytes)
{
    addClients(1);
    QByteArray burst(3000, '\0');
    for (int i = 0; i < burst.size(); ++i)
        burst[i] = static_cast<char>(i * 7);
    clients[0]->write(burst);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.receivedBytes() == 3000; }, kWaitMs));
    QByteArray joined;
    for (const auto& c : rec.chunks) {
        EXPECT_LE(c.size(), 1501);
        joined += c;
    }
    EXPECT_GE(rec.chunks.size(), 2u);
    EXPECT_EQ(joined, burst);
}

TEST_F(ServerRole, StopClosesClientsAndStartRegistersAgain)
{
    addClients(2);
    session.stop();
    EXPECT_EQ(rec.lines.last(), "Server stopped");
    EXPECT_FALSE(session.connected());
    EXPECT_EQ(session.openSocketCount(), 0);
    for (auto& c : clients)
        EXPECT_TRUE(c->state() == QAbstractSocket::UnconnectedState || c->waitForDisconnected(kWaitMs));

    clients.clear();
    EthernetSettings s = serverSettings();
    s.Locale_Port = std::to_string(port);  // the same port again
    session.start(s);
    ASSERT_EQ(rec.starts.back(), true);
    EXPECT_EQ(session.exchange().clients().count(), 0u);
    addClients(1);
    EXPECT_EQ(session.exchange().clients().count(), 1u);
    EXPECT_TRUE(session.connected());
}

TEST_F(ServerRole, AcceptThatFailsForWantOfDescriptorsIsReportedOnceAndRetriedLater)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "under AddressSanitizer: with no descriptor left the sanitizer's own runtime "
                    "cannot open what it needs and aborts the test program";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "under AddressSanitizer: with no descriptor left the sanitizer's own runtime "
                    "cannot open what it needs and aborts the test program";
#endif
#endif
    // The lowest free descriptor number: the client's socket gets it, and a limit
    // just above it leaves none for the accept.
    const int lowest = ::dup(0);
    ASSERT_GE(lowest, 0);
    ::close(lowest);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(lowest) + 1;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    QTcpSocket c;
    c.connectToHost(QHostAddress::LocalHost, port);
    // The pending connection keeps the listener readable while accept fails.
    QTest::qWait(300);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_FALSE(rec.errors.isEmpty());
    EXPECT_EQ(rec.errors[0], "Too many open files");
    EXPECT_LE(rec.errors.size(), 2);  // not once per turn of the event loop
    // With descriptors free again the waiting client is taken.
    ASSERT_TRUE(QTest::qWaitFor([&] { return accepted == 1; }, kWaitMs));
    EXPECT_EQ(session.exchange().clients().count(), 1u);
}

namespace {

// The listener's accept queue holds `n` finished handshakes (Linux reports the
// queue length of a listening socket as tcpi_unacked). Bounded in count and time.
bool acceptQueueHolds(int listenFd, unsigned n)
{
    for (int i = 0; i < 2000; ++i) {
        tcp_info info{};
        socklen_t len = sizeof info;
        if (::getsockopt(listenFd, IPPROTO_TCP, TCP_INFO, &info, &len) != 0)
            return false;
        if (info.tcpi_unacked >= n)
            return true;
        ::poll(nullptr, 0, 1);
    }
    return false;
}

// A plain blocking client socket connected to 127.0.0.1:port, or -1.
int connectLoopback(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// The listening socket bound to `port` in this process, or -1.
int listenerOnPort(quint16 port)
{
    for (int fd = 0; fd < 1024; ++fd) {
        int listening = 0;
        socklen_t len = sizeof listening;
        sockaddr_in a{};
        socklen_t alen = sizeof a;
        if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &len) == 0 && listening &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &alen) == 0 && ntohs(a.sin_port) == port)
            return fd;
    }
    return -1;
}

}  // namespace

TEST_F(ServerRole, OneReadinessEventTakesEveryWaitingConnection)
{
    // As many finished handshakes as the backlog of 5 lets the kernel queue.
    std::vector<int> fds;
    for (int i = 0; i < VanmirSession::kListenBacklog + 1; ++i) {
        fds.push_back(connectLoopback(port));
        ASSERT_GE(fds.back(), 0);
    }
    ASSERT_TRUE(acceptQueueHolds(listenerOnPort(port), fds.size()));
    // One turn of the event loop: one readiness event of the listener.
    QCoreApplication::processEvents();
    EXPECT_EQ(accepted, static_cast<int>(fds.size()));
    for (int fd : fds)
        ::close(fd);
}

TEST_F(ServerRole, TwoHundredClientsAtOnceAreAllAcceptedAndEveryLineShown)
{
    // The clients come from threads of their own, as from other programs, while the
    // session serves them in this thread's event loop: as many connecting at a time
    // as the kernel queues for the backlog of 5, each sending one line at once and
    // staying connected until the test ends. (SYNs beyond that queue are dropped by
    // the kernel however fast they are accepted and wait for the clients' retries,
    // a second and more; that is the backlog's doing, not the accepting.)
    constexpr int kClients = 200;
    constexpr int kThreads = VanmirSession::kListenBacklog + 1;
    std::atomic<bool> stop{false};
    std::atomic<int> failedConnects{0};
    std::vector<int> fds(kClients, -1);
    std::vector<std::thread> clients;
    for (int t = 0; t < kThreads; ++t) {
        clients.emplace_back([&, t] {
            for (int i = t; i < kClients && !stop; i += kThreads) {
                fds[i] = connectLoopback(port);
                const QByteArray line = "line " + QByteArray::number(i) + "\n";
                if (fds[i] < 0 || ::send(fds[i], line.constData(), line.size(), MSG_NOSIGNAL) != line.size())
                    ++failedConnects;
            }
        });
    }
    QByteArray all;
    // Woken by each event rather than looking every 10 ms (QTest::qWaitFor sleeps in
    // between): an accept that waits for the next look lets the queue overflow, and
    // every SYN the kernel drops then comes back only with the client's retry.
    const bool allShown = bb::test::waitUntil(
        [&] {
            all.clear();
            for (const auto& c : rec.chunks)
                all += c;
            return all.count('\n') == kClients;
        },
        100000);  // the clients' SYN retries after drops: 1, 3, 7, 15, 31 s
    stop = true;
    for (auto& c : clients)
        c.join();
    for (int fd : fds)
        if (fd >= 0)
            ::close(fd);
    EXPECT_EQ(failedConnects, 0);
    ASSERT_TRUE(allShown) << all.count('\n') << " of " << kClients << " lines shown, " << accepted << " accepted";
    for (int i = 0; i < kClients; ++i)
        EXPECT_TRUE(all.contains("line " + QByteArray::number(i) + "\n")) << i;
    EXPECT_EQ(accepted, kClients);
    EXPECT_EQ(rec.lines.filter("New Client: ").size(), 16);
}

TEST(ServerStart, PortInUseOrNoNumberFailsWithTheLogLine)
{
    QTcpServer blocker;
    ASSERT_TRUE(blocker.listen(QHostAddress::Any, 0));
    for (const std::string& portText : {std::to_string(blocker.serverPort()), std::string("abc")}) {
        VanmirSession session;
        Recorder rec(session);
        std::vector<StartStopOutcome> outcomes;
        QObject::connect(&session, &VanmirSession::startStopOutcome,
                         [&](StartStopOutcome o) { outcomes.push_back(o); });
        EthernetSettings s = serverSettings();
        s.Locale_Port = portText;
        session.start(s);
        EXPECT_EQ(rec.starts, std::vector<bool>{false});
        EXPECT_EQ(rec.lines, QStringList{"Error starting server"});
        EXPECT_EQ(outcomes, std::vector<StartStopOutcome>{StartStopOutcome::StartFailed});
    }
}

TEST(ClientRole, ConnectsExchangesAndSeesTheServerLeave)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    VanmirSession session;
    Recorder rec(session);
    EthernetSettings s;
    s.Remote_Port = std::to_string(server.serverPort());
    session.start(s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rec.starts.empty(); }, kWaitMs));
    EXPECT_TRUE(rec.starts[0]);
    EXPECT_EQ(rec.lines, QStringList{"Client Connected"});
    EXPECT_TRUE(session.connected());
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.hasPendingConnections(); }, kWaitMs));
    std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());

    session.send(QByteArray("\x01\x02\x03", 3), {}, {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer->bytesAvailable() == 3; }, kWaitMs));
    peer->write("xyz");
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.receivedBytes() == 3; }, kWaitMs));

    peer->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session.connected(); }, kWaitMs));
    EXPECT_TRUE(rec.lines.last().endsWith(" closed"));
    // Stop after the server left: the socket is gone already.
    session.stop();
    EXPECT_EQ(rec.lines.last(), "Error Disconnecting");
}

TEST(ClientRole, SendsToAPeerThatDoesNotReadGoWholeOrNotAtAll)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    VanmirSession session;
    Recorder rec(session);
    EthernetSettings s;
    s.Remote_Port = std::to_string(server.serverPort());
    session.start(s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rec.starts.empty() && server.hasPendingConnections(); }, kWaitMs));
    ASSERT_TRUE(rec.starts[0]);
    std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());

    // Without the event loop the peer reads nothing, so the socket buffers fill up
    // (a few MB on loopback) and some send is taken only in part by the kernel.
    constexpr int kTelegrams = 120;
    constexpr int kSize = 65535;
    for (int i = 0; i < kTelegrams; ++i)
        session.send(QByteArray(kSize, static_cast<char>(i)), {}, {});

    QByteArray got;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            got += peer->readAll();
            return session.pendingSendBytes() == 0 && got.size() % kSize == 0 && peer->bytesAvailable() == 0;
        },
        kWaitMs))
        << got.size() << " bytes";
    QTest::qWait(20);
    got += peer->readAll();
    // Every telegram arrived whole or was refused whole, and in order.
    ASSERT_EQ(got.size() % kSize, 0) << got.size();
    int last = -1;
    for (qsizetype at = 0; at < got.size(); at += kSize) {
        const int id = static_cast<unsigned char>(got[at]);
        EXPECT_EQ(got.mid(at, kSize), QByteArray(kSize, static_cast<char>(id))) << at;
        EXPECT_GT(id, last);
        last = id;
    }
    EXPECT_GE(got.size(), kSize);
}

TEST(ClientRole, RefusedAndUnansweredConnectsEndInErrorConnecting)
{
    // Refused: a port nobody listens on.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&a), &len);
    const quint16 closedPort = ntohs(a.sin_port);

    VanmirSession session;
    Recorder rec(session);
    EthernetSettings s;
    s.Remote_Port = std::to_string(closedPort);
    session.start(s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rec.starts.empty(); }, kWaitMs));
    EXPECT_FALSE(rec.starts[0]);
    EXPECT_EQ(rec.lines, QStringList{"Error Connecting"});

    // Unanswered: a listener whose accept queue is full drops further SYNs, so the
    // connect hangs until the session's own time-out ends it.
    ASSERT_EQ(::listen(probe, 0), 0);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        const int f = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(f, reinterpret_cast<sockaddr*>(&a), sizeof a);
        fillers.push_back(f);
    }
    QTest::qWait(100);
    session.setConnectTimeoutMs(300);
    session.start(s);
    EXPECT_TRUE(session.connecting());
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.starts.size() == 2; }, kWaitMs));
    EXPECT_FALSE(rec.starts[1]);
    EXPECT_EQ(rec.lines.last(), "Error Connecting");
    EXPECT_EQ(session.openSocketCount(), 0);
    for (int f : fillers)
        ::close(f);
    ::close(probe);
}

class UdpRole : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(peer.bind(QHostAddress::LocalHost, 0));
        EthernetSettings s;
        s.TransportProtocol = "UDP";
        s.Functionality = "";
        s.Locale_Port = "0";
        session.start(s);
        ASSERT_EQ(rec.starts, std::vector<bool>{true});
        EXPECT_EQ(rec.lines, QStringList{"UDP-Server started"});
        EXPECT_TRUE(session.connected());
    }
    VanmirSession session;
    Recorder rec{session};
    QUdpSocket peer;
};

TEST_F(UdpRole, SendOfABIsOneDatagram4142)
{
    ASSERT_TRUE(session.send("AB", "127.0.0.1", QString::number(peer.localPort())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer.hasPendingDatagrams(); }, kWaitMs));
    QByteArray d(100, '\0');
    EXPECT_EQ(peer.readDatagram(d.data(), d.size()), 2);
    EXPECT_EQ(d.left(2), QByteArray::fromHex("4142"));
    EXPECT_FALSE(peer.hasPendingDatagrams());

    // A remote that is no address is reported, nothing goes out.
    EXPECT_FALSE(session.send("AB", "127.0.0", QString::number(peer.localPort())));
    EXPECT_EQ(rec.errors.size(), 1);
}

TEST_F(UdpRole, DatagramsUpTo1501BytesShowAndLongerOnesFailTheReceive)
{
    const quint16 target = session.boundPort();
    const QByteArray exact(1501, 'x');
    const QByteArray tooLong(1502, 'y');
    peer.writeDatagram(QByteArray(), QHostAddress::LocalHost, target);
    peer.writeDatagram(exact, QHostAddress::LocalHost, target);
    peer.writeDatagram(tooLong, QHostAddress::LocalHost, target);
    peer.writeDatagram("end", QHostAddress::LocalHost, target);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.chunks.size() == 3; }, kWaitMs));
    EXPECT_EQ(rec.chunks[0].size(), 0);
    EXPECT_EQ(rec.chunks[1], exact);
    EXPECT_EQ(rec.chunks[2], "end");
    EXPECT_EQ(rec.errors, QStringList{"Message too long"});

    session.stop();
    EXPECT_EQ(rec.lines.last(), "UDP-Server stopped");
    EXPECT_FALSE(session.connected());
}

// A UDP server session on a free port (its receive buffer asked for as given, 0:
// the default) and a plain socket that sends to it over loopback.
struct UdpServerAndSender {
    VanmirSession session;
    Recorder rec{session};
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};

    explicit UdpServerAndSender(int receiveBuffer = 0)
    {
        if (receiveBuffer > 0)
            session.setUdpReceiveBufferRequest(receiveBuffer);
        EthernetSettings s;
        s.TransportProtocol = "UDP";
        s.Functionality = "";
        s.Locale_Port = "0";
        session.start(s);
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(session.boundPort());
    }
    ~UdpServerAndSender()
    {
        if (fd >= 0)
            ::close(fd);
    }
    bool send(const QByteArray& d) const
    {
        return ::sendto(fd, d.constData(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) == d.size();
    }
};

// A flood into a small receive buffer, sent while the event loop is not running:
// the kernel drops what does not fit. Every datagram is then either received, in
// the order sent, or counted as dropped by the system; the count comes with the
// next datagram that gets through, here one sent once the flood is taken.
TEST(UdpFlood, EveryDatagramIsReceivedOrCountedAsDroppedBySystem)
{
    UdpServerAndSender udp(4096);  // the kernel makes it its minimum
    VanmirSession& session = udp.session;
    Recorder& rec = udp.rec;
    quint64 signalled = 0;
    QObject::connect(&session, &VanmirSession::datagramsDropped, [&](quint64 total) { signalled = total; });
    ASSERT_EQ(rec.starts, std::vector<bool>{true});
    EXPECT_GT(session.udpReceiveBuffer(), 0);

    constexpr int kFlood = 3000;
    const auto sendNumbered = [&](int i) {
        QByteArray d(64, '.');
        d.replace(0, 4, QByteArray::number(i).rightJustified(4, '0'));
        return udp.send(d);
    };
    for (int i = 0; i < kFlood; ++i)
        ASSERT_TRUE(sendNumbered(i));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.chunks.size() > 0; }, kWaitMs));
    QTest::qWait(50);
    ASSERT_TRUE(sendNumbered(kFlood));  // the last one, after the flood
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !rec.chunks.empty() && rec.chunks.back().startsWith(QByteArray::number(kFlood)); }, kWaitMs));

    const quint64 dropped = session.datagramsDroppedBySystem();
    EXPECT_GT(dropped, 0u) << "the flood did not overflow the buffer";
    EXPECT_EQ(signalled, dropped);
    EXPECT_EQ(rec.chunks.size() + dropped, static_cast<quint64>(kFlood + 1));
    // Received in the order sent, each once.
    int last = -1;
    for (const QByteArray& c : rec.chunks) {
        const int n = c.left(4).toInt();
        EXPECT_GT(n, last);
        last = n;
    }
    EXPECT_TRUE(rec.errors.isEmpty()) << rec.errors.join('\n').toStdString();
}

// A flood that ends in drops, with no datagram after it: the drops are counted
// once the flood is taken, not only when a later datagram carries the count.
TEST(UdpFlood, DropsAtTheEndOfAFloodAreCountedWithoutALaterDatagram)
{
    UdpServerAndSender udp(4096);
    VanmirSession& session = udp.session;
    Recorder& rec = udp.rec;
    ASSERT_EQ(rec.starts, std::vector<bool>{true});
    constexpr int kFlood = 3000;
    const QByteArray d(64, 'f');
    for (int i = 0; i < kFlood; ++i)
        ASSERT_TRUE(udp.send(d));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return rec.chunks.size() + session.datagramsDroppedBySystem() >= static_cast<quint64>(kFlood); }, kWaitMs))
        << rec.chunks.size() << " received, " << session.datagramsDroppedBySystem() << " counted";
    QTest::qWait(50);
    EXPECT_GT(session.datagramsDroppedBySystem(), 0u) << "the flood did not overflow the buffer";
    EXPECT_EQ(rec.chunks.size() + session.datagramsDroppedBySystem(), static_cast<quint64>(kFlood));
}

// The receive buffer asked for by default is large: a burst waits in the kernel
// and nothing is dropped. (The system grants at most what it allows an
// unprivileged request, its own figure counting bookkeeping twice.)
TEST(UdpFlood, LargeBufferTakesABurstWithoutDrops)
{
    UdpServerAndSender udp;
    VanmirSession& session = udp.session;
    Recorder& rec = udp.rec;
    ASSERT_EQ(rec.starts, std::vector<bool>{true});
    const int granted = session.udpReceiveBuffer();
    std::printf("UDP receive buffer granted: %d bytes\n", granted);
    // What fits the granted buffer with room to spare (a small datagram takes
    // about a kilobyte of the kernel's accounting).
    const int burst = std::clamp(granted / 4096, 10, 2000);
    const QByteArray d(16, 'b');
    for (int i = 0; i < burst; ++i)
        ASSERT_TRUE(udp.send(d));
    ASSERT_TRUE(QTest::qWaitFor([&] { return static_cast<int>(rec.chunks.size()) == burst; }, kWaitMs));
    EXPECT_EQ(session.datagramsDroppedBySystem(), 0u);
}

TEST(NotConnected, SendHandsNothingToASocket)
{
    VanmirSession session;
    EXPECT_FALSE(session.send("AB", "127.0.0.1", "2000"));
}
