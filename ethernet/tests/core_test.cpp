// Tests of Vanmir's socket-free rules: settings and role, client table, the
// exchange's log and connected flag, and the send/receive size rules.
#include "ethernet/core/client_table.h"
#include "ethernet/core/ethernet_settings.h"
#include "ethernet/core/exchange.h"
#include "ethernet/core/exchange_texts.h"
#include "ethernet/core/transfer_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vanmir;

TEST(EthernetSettings, DefaultsAndRoleRule)
{
    EthernetSettings s;
    EXPECT_EQ(s.Locale_Port, "2000");
    EXPECT_EQ(s.Remote_IP, "127.0.0.1");
    EXPECT_EQ(s.Remote_Port, "2000");
    EXPECT_EQ(s.TransportProtocol, "TCP/IP");
    EXPECT_EQ(s.Functionality, "Client");
    EXPECT_EQ(RoleOf(s), Role::TcpClient);

    struct Case { const char* protocol; const char* role; Role expected; };
    const Case cases[] = {
        {"TCP/IP", "Server", Role::TcpServer}, {"TCP/IP", "", Role::TcpClient},
        {"UDP", "", Role::Udp},                {"", "", Role::TcpClient},
        // The role is tested before the protocol.
        {"UDP", "Server", Role::TcpServer},
    };
    for (const Case& c : cases) {
        s.TransportProtocol = c.protocol;
        s.Functionality = c.role;
        EXPECT_EQ(RoleOf(s), c.expected) << c.protocol << "/" << c.role;
    }
}

TEST(EthernetSettings, ChoosingUdpEmptiesTheRole)
{
    EthernetSettings s;
    s.Functionality = "Server";
    s.TransportProtocol = "UDP";
    EXPECT_FALSE(ApplyProtocolRule(s));
    EXPECT_EQ(s.Functionality, "");
    EXPECT_EQ(RoleOf(s), Role::Udp);
    s.TransportProtocol = "TCP/IP";
    EXPECT_TRUE(ApplyProtocolRule(s));
    EXPECT_EQ(s.Functionality, "");  // enabled again, nothing selected: a client
    EXPECT_EQ(RoleOf(s), Role::TcpClient);
}

TEST(EthernetSettings, PortAndAddressTexts)
{
    EXPECT_EQ(ParsePort("2000"), 2000);
    EXPECT_EQ(ParsePort(" 0 "), 0);
    EXPECT_EQ(ParsePort("65535"), 65535);
    for (const char* bad : {"", "65536", "-1", "20a", "0x10", "999999999999"})
        EXPECT_FALSE(ParsePort(bad).has_value()) << bad;
    EXPECT_EQ(PortError("abc"), "'abc' is not a valid port number");

    EXPECT_EQ(ParseIpv4("127.0.0.1"), 0x7F000001u);
    EXPECT_EQ(ParseIpv4("255.255.255.255"), 0xFFFFFFFFu);
    for (const char* bad : {"", "127.0.0", "127.0.0.1.5", "256.0.0.1", "a.b.c.d", "1..2.3", "localhost"})
        EXPECT_FALSE(ParseIpv4(bad).has_value()) << bad;
    EXPECT_EQ(Ipv4Text(0xC0A80A01u), "192.168.10.1");
}

TEST(ClientTable, RegistersSixteenOfSeventeenAndReusesFreedEntries)
{
    ClientTable t;
    for (int h = 100; h < 116; ++h)
        EXPECT_TRUE(t.add(h));
    EXPECT_EQ(t.count(), 16u);
    EXPECT_FALSE(t.add(200));  // the 17th is not entered
    EXPECT_FALSE(t.contains(200));
    EXPECT_EQ(t.entry(16), ClientTable::kFree);

    EXPECT_TRUE(t.remove(103));
    EXPECT_FALSE(t.remove(103));
    EXPECT_FALSE(t.remove(200));
    EXPECT_EQ(t.count(), 15u);
    EXPECT_TRUE(t.add(300));  // first free entry: the one 103 held
    EXPECT_EQ(t.entry(3), 300);
    EXPECT_EQ(t.registered().size(), 16u);
    EXPECT_EQ(t.registered()[3], 300);

    t.clear();
    EXPECT_EQ(t.count(), 0u);
    EXPECT_TRUE(t.registered().empty());
}

namespace {

struct Recorder : ExchangeObserver {
    std::vector<std::string> lines;
    std::vector<bool> connected;
    std::vector<StartStopOutcome> outcomes;
    void logLine(const std::string& l) override { lines.push_back(l); }
    void connectedChanged(bool c) override { connected.push_back(c); }
    void startStopOutcome(StartStopOutcome o) override { outcomes.push_back(o); }
};

}  // namespace

TEST(Exchange, ServerClientsComeAndGo)
{
    Recorder r;
    Exchange x(r);
    x.startBegun();
    x.serverStarted();
    EXPECT_FALSE(x.connected());
    EXPECT_TRUE(x.accepted(12, 0x7F000001, 50123));
    EXPECT_TRUE(x.accepted(13, 0x7F000001, 50124));
    EXPECT_TRUE(x.connected());
    EXPECT_EQ(x.sendTargets(), (std::vector<int>{12, 13}));

    x.closing(12);
    x.socketClosed(12);
    EXPECT_TRUE(x.connected());  // one client left
    x.closing(13);
    x.socketClosed(13);
    EXPECT_FALSE(x.connected());

    const std::vector<std::string> expected{
        "Server started", "New Client: 0000000C",   "127.0.0.1:50123",       "New Client: 0000000D",
        "127.0.0.1:50124", "Socket:0000000C closed", "Socket:0000000D closed",
    };
    EXPECT_EQ(r.lines, expected);
}

TEST(Exchange, SeventeenthClientIsSilentAndItsCloseKeepsTheOthers)
{
    Recorder r;
    Exchange x(r);
    x.serverStarted();
    for (int h = 10; h < 26; ++h)
        ASSERT_TRUE(x.accepted(h, 0x7F000001, 1000));
    const std::size_t linesBefore = r.lines.size();
    EXPECT_FALSE(x.accepted(40, 0x7F000001, 1001));
    EXPECT_EQ(r.lines.size(), linesBefore);  // nothing logged for it
    x.closing(40);
    EXPECT_TRUE(x.connected());
    EXPECT_EQ(x.sendTargets().size(), 16u);

    // Stop, then Start: the table is empty and registers again.
    x.serverStopped(true);
    EXPECT_FALSE(x.connected());
    x.serverStarted();
    EXPECT_TRUE(x.sendTargets().empty());
    EXPECT_TRUE(x.accepted(40, 0x7F000001, 1002));
}

TEST(Exchange, StartAndStopTextsPerRole)
{
    Recorder r;
    Exchange x(r);
    x.serverStartFailed();
    x.clientConnected();
    EXPECT_TRUE(x.connected());
    x.closing(7);  // the server ended the connection
    EXPECT_FALSE(x.connected());
    x.clientConnectFailed();
    x.udpStarted();
    x.socketStopped(Role::Udp, true);
    x.socketStopped(Role::TcpClient, true);
    x.socketStopped(Role::TcpClient, false);
    x.clientCloseFailed();
    x.serverStopped(false);
    const std::vector<std::string> expected{
        "Error starting server", "Client Connected",   "Error Connecting",
        "UDP-Server started",    "UDP-Server stopped", "Client Disonnected",
        "Error Disconnecting",   "Error disconnecting Client", "Error stopping the Server",
    };
    EXPECT_EQ(r.lines, expected);
    using O = StartStopOutcome;
    EXPECT_EQ(r.outcomes, (std::vector<O>{O::StartFailed, O::ClientConnected, O::StartFailed, O::Stopped, O::Stopped}));
}

TEST(TransferRules, SendLimitAndDatagramTruncation)
{
    bb::Bytes big(70000, 0x55);
    big[65534] = 1;
    const SendPlan p = PlanSend(big);
    EXPECT_TRUE(p.tooLong);
    ASSERT_EQ(p.bytes.size(), 65535u);
    EXPECT_EQ(p.bytes.back(), 1);
    const bb::Bytes exact(65535, 0);
    EXPECT_FALSE(PlanSend(exact).tooLong);
    EXPECT_EQ(PlanSend(bb::Bytes{}).bytes.size(), 0u);

    EXPECT_FALSE(DatagramTooLong(0));
    EXPECT_FALSE(DatagramTooLong(1501));
    EXPECT_TRUE(DatagramTooLong(1502));
}

TEST(TransferRules, IncrementWalksTheHistoryAndWraps)
{
    int i = 2;  // the last of three lines selected
    std::vector<int> seen;
    for (int tick = 0; tick < 4; ++tick)
        seen.push_back(i = NextHistoryIndex(i, 3));
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 0}));
    EXPECT_EQ(NextHistoryIndex(-1, 3), 0);
    EXPECT_EQ(NextHistoryIndex(-1, 0), -1);
}

TEST(ExchangeTexts, PanelsAndHandles)
{
    EXPECT_EQ(texts::HandleText(0x1A2B), "00001A2B");
    EXPECT_EQ(texts::SendDataLengthText(0), "Senddatalength: 0");
    EXPECT_EQ(texts::VersionPanelText("2.4.0"), " V2.4.0");
}
