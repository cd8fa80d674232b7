// The vanmir program in headless mode, end to end against vanmir-sim and plain
// Qt sockets on loopback.
#include "common/testing/headless_process.h"
#include "common/testing/sim_process.h"

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace {

constexpr int kWaitMs = 10000;

// A started vanmir-sim on a free port.
class Sim {
public:
    explicit Sim(const QStringList& extra = {}) : m_sim(VANMIR_SIM_PATH, QStringList{"--port", "0", "--quiet"} + extra)
    {
        EXPECT_TRUE(m_sim.waitForLine("ready", kWaitMs));
        const int at = m_sim.indexOf("listening;tcp;");
        if (at >= 0)
            port = m_sim.lines()[at].mid(14).toUShort();
        EXPECT_NE(port, 0);
    }
    quint16 port = 0;

private:
    bb::test::SimProcess m_sim;
};

bb::test::HeadlessRun runVanmir(const QStringList& args)
{
    const bb::test::HeadlessRun r = bb::test::runHeadless(VANMIR_PATH, args, kWaitMs);
    EXPECT_NE(r.status, -1) << "vanmir did not finish in time";
    return r;
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::Any, 0);
    return probe.serverPort();
}

}  // namespace

TEST(Headless, ClientSendsEveryLineAndAnErrorLineSendsItsBytesBeforeTheError)
{
    Sim sim;
    const auto r = runVanmir({"--tcp-client", QString("127.0.0.1:%1").arg(sim.port), "--send", "AB\\h0D\\",
                              "--send", "abc\\", "--for", "0.5"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.kind("state").value(0), "state;Client Connected");
    EXPECT_EQ(r.kind("echo").value(1), "echo;decimal number not terminated");
    const auto out = r.kind("out");
    ASSERT_EQ(out.size(), 2);
    EXPECT_TRUE(out[0].endsWith(";3;41 42 0D "));
    EXPECT_TRUE(out[1].endsWith(";3;61 62 63 "));
    // The echo peer returns all six bytes, in one or more chunks.
    int echoed = 0;
    for (const auto& in : r.kind("in"))
        echoed += in.split(';').value(2).toInt();
    EXPECT_EQ(echoed, 6);
    EXPECT_EQ(r.kind("state").last(), "state;Client Disonnected");
}

TEST(Headless, BurstFromThePeerArrivesInChunksOfAtMost1501)
{
    Sim sim({"--burst", "3000"});
    const auto r = runVanmir({"--tcp-client", QString("127.0.0.1:%1").arg(sim.port), "--for", "0.5"});
    EXPECT_EQ(r.status, 0);
    int total = 0;
    const auto in = r.kind("in");
    for (const auto& line : in) {
        const int n = line.split(';').value(2).toInt();
        EXPECT_LE(n, 1501);
        total += n;
    }
    EXPECT_GE(in.size(), 2);
    EXPECT_EQ(total, 3000);
}

TEST(Headless, UdpRepeatsCyclicallyAndGetsEachDatagramBack)
{
    Sim sim;
    const auto r = runVanmir({"--udp", "0", "--remote", QString("127.0.0.1:%1").arg(sim.port), "--send", "a",
                              "--send", "b", "--every", "20", "--count", "3", "--for", "0.5"});
    EXPECT_EQ(r.status, 0);
    QStringList sent;
    for (const auto& l : r.kind("out"))
        sent << l.split(';').value(3);
    EXPECT_EQ(sent, (QStringList{"61 ", "62 ", "61 ", "62 ", "61 "}));
    EXPECT_EQ(r.kind("in").size(), 5);
}

TEST(Headless, ServerReportsClientsArrivingAndLeaving)
{
    const quint16 port = freePort();
    QProcess p;
    p.start(VANMIR_PATH, {"--headless", "--tcp-server", QString::number(port), "--for", "1.5"});
    QByteArray out;
    while (!out.contains("Server started") && p.waitForReadyRead(kWaitMs))
        out += p.readAllStandardOutput();
    ASSERT_TRUE(out.contains("state;Server started"));

    QTcpSocket c;
    c.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(c.waitForConnected(kWaitMs));
    const quint16 clientPort = c.localPort();
    c.write("hi");
    ASSERT_TRUE(c.waitForBytesWritten(kWaitMs));
    // Close only once the server has shown the two bytes.
    while (!out.contains(";2;68 69 \n") && p.waitForReadyRead(kWaitMs))
        out += p.readAllStandardOutput();
    c.disconnectFromHost();
    ASSERT_TRUE(p.waitForFinished(kWaitMs));
    out += p.readAllStandardOutput();
    EXPECT_EQ(p.exitCode(), 0);
    const QList<QByteArray> lines = out.split('\n');
    qsizetype newClient = -1;
    int closed = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].startsWith("state;New Client: ") && newClient < 0)
            newClient = i;
        if (lines[i].startsWith("state;Socket:") && lines[i].endsWith(" closed"))
            ++closed;
    }
    ASSERT_GE(newClient, 0);
    EXPECT_EQ(lines.value(newClient + 1), "state;127.0.0.1:" + QByteArray::number(clientPort));
    EXPECT_TRUE(out.contains(";2;68 69 \n"));
    EXPECT_TRUE(out.contains(";0;\n"));  // the read of 0 bytes at the client's close
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(out.contains("state;Server stopped"));
}

TEST(Headless, TransportThatCannotOpenExitsWith3)
{
    const auto r = runVanmir({"--tcp-client", "127.0.0.1:1", "--send", "x"});
    EXPECT_EQ(r.status, 3);
    EXPECT_TRUE(r.lines.contains("state;Error Connecting"));
    EXPECT_TRUE(r.kind("out").isEmpty());
    EXPECT_TRUE(r.kind("echo").isEmpty()) << "a line is evaluated only once the connection stands";
    EXPECT_EQ(runVanmir({"--udp", "0"}).status, 64);  // no --remote
}

TEST(Headless, AbsurdWaitsAreUsageFaultsBeforeAnythingOpens)
{
    // A negative connect bound gave a timer that never ended the connect; nan or a
    // huge --for a run that never ended.
    for (const QStringList& extra : {QStringList{"--connect-timeout", "-5"}, QStringList{"--connect-timeout", "0"},
                                     QStringList{"--connect-timeout", "x"}, QStringList{"--for", "inf"},
                                     QStringList{"--for", "1e308"}}) {
        const auto r = runVanmir(QStringList{"--tcp-client", "127.0.0.1:1"} + extra);
        EXPECT_EQ(r.status, 64) << extra.join(' ').toStdString();
        ASSERT_EQ(r.kind("error").size(), 1) << r.lines.join('\n').toStdString();
        EXPECT_TRUE(r.kind("error")[0].startsWith("error;" + extra[0] + " needs a number"));
        EXPECT_TRUE(r.kind("state").isEmpty());  // nothing was opened
    }
}
