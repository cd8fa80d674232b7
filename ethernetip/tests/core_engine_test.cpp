// ScannerEngine with time driven by hand: a fake transport records what the engine
// asks of it, a small device answers from the adapter builders, and each test reads
// the engine's events as lines ("state;Scanning...", "scan-ended;ok").
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "common/core/ipv4_text.h"
#include "common/core/xstrings.h"
#include "common/testing/test_bytes.h"
#include "ethernetip/core/adapter_frames.h"
#include "ethernetip/core/encap_requests.h"
#include "ethernetip/core/scanner_engine.h"

using namespace gristel;
using namespace std::chrono_literals;

namespace {

constexpr std::uint32_t kSession = 0x11223344;

class FakePort : public ScannerPort {
public:
    bool sendFrame(bb::ByteSpan frame) override
    {
        requests.emplace_back(frame.begin(), frame.end());
        calls.push_back("request");
        return true;
    }
    void startEcho(std::uint32_t address, int timeoutMs) override
    {
        calls.push_back("echo;" + bb::LongToIp(address) + ";" + std::to_string(timeoutMs));
    }
    void connectTcp(std::uint32_t address, std::uint16_t port) override
    {
        calls.push_back("connect;" + bb::LongToIp(address) + ":" + std::to_string(port));
    }
    void closeTcp() override { calls.push_back("close-tcp"); }
    std::optional<std::string> openUdp() override
    {
        calls.push_back("open-udp");
        return bindError;
    }
    bool joinGroup(std::uint32_t group, std::uint32_t own) override
    {
        calls.push_back("join;" + bb::LongToIp(group) + ";" + bb::LongToIp(own));
        return true;
    }
    bool sendOutput(bb::ByteSpan frame, std::uint32_t device) override
    {
        outputs.emplace_back(frame.begin(), frame.end());
        calls.push_back("output;" + bb::LongToIp(device));
        return true;
    }
    void closeUdp() override { calls.push_back("close-udp"); }

    std::vector<bb::Bytes> requests;
    std::vector<bb::Bytes> outputs;
    std::vector<std::string> calls;
    std::optional<std::string> bindError;
};

// What a stock adapter answers to each request.
bb::Bytes Answer(const bb::Bytes& request)
{
    const EncapHeader h = *ReadEncapHeader(request);
    if (h.command == kCmdRegisterSession)
        return BuildRegisterSessionReply(h, kSession);
    const CipRequest cip = *ReadCipRequest(*SendRRDataCip(request));
    if (cip.service == kServiceGetAttributeSingle) {
        const std::string name = "Gateway 9";
        bb::Bytes data{std::uint8_t(name.size())};
        data.insert(data.end(), name.begin(), name.end());
        return BuildRRDataReply(h, cip.service, 0, {}, data);
    }
    if (cip.service == kServiceForwardOpen)
        return BuildForwardOpenSuccess(h, *ReadForwardOpen(cip.data), bb::IpToLong("192.168.0.20"),
                                       bb::IpToLong("239.192.3.128"));
    return BuildForwardCloseSuccess(h, *ReadForwardClose(cip.data));
}

const std::uint32_t kDevice = bb::IpToLong("192.168.0.20");

bb::Bytes Input(std::uint32_t connectionId, std::uint16_t cipSequence, const std::string& data)
{
    return BuildInputFrame(connectionId, 1, cipSequence,
                           bb::ByteSpan(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
}

class EngineTest : public ::testing::Test {
protected:
    EngineTest()
    {
        GristelSettings s;
        s.deviceAddress = "192.168.0.20";
        s.intervalIndex = 0;  // 100 ms
        engine.setSettings(s);
        engine.setOwnAddress("192.168.0.5");
        engine.applySettings();
    }
    std::vector<std::string> events()
    {
        std::vector<std::string> out;
        while (auto e = engine.takeEvent())
            out.push_back(Describe(*e));
        return out;
    }
    // The device answers the last request.
    void answer(Millis now) { engine.onReceive(Answer(port.requests.back()), now); }
    // A scan that succeeds, at time `at`; its events are dropped.
    void scanned(Millis at = 0ms)
    {
        engine.scanDevice(at);
        engine.onEchoResult(true, false, at);
        engine.onTcpConnected(at);
        for (int i = 0; i < 5; ++i)
            answer(at);
        ASSERT_EQ(events().back(), "scan-ended;ok");
        port.calls.clear();
    }
    // A Start whose Forward Open is answered, at time `at`.
    void opened(Millis at)
    {
        engine.startIo(at);
        answer(at);
        ASSERT_EQ(events().back(), "start-ended;open");
        port.calls.clear();
    }
    // An input frame of the connection the device opened (Answer() names the
    // scanner's own IDs).
    bb::Bytes input(std::uint16_t cipSequence, const std::string& data) const
    {
        return Input(ConnectionIdsFromSerial(engine.io().connectionSerial()).toId, cipSequence, data);
    }
    std::uint8_t lastService() const
    {
        return ReadCipRequest(*SendRRDataCip(port.requests.back()))->service;
    }

    FakePort port;
    ScannerEngine engine{port};
};

TEST_F(EngineTest, ScanRunsEchoConnectRegisterAndIdentityInOrder)
{
    engine.scanDevice(0ms);
    EXPECT_EQ(events(), (std::vector<std::string>{"scan-started", "state;Scanning...", "panel;Scanning..."}));
    EXPECT_EQ(port.calls, (std::vector<std::string>{"close-tcp", "echo;192.168.0.20;1000"}));
    EXPECT_FALSE(engine.nextDeadline());  // the pinger's own time-out ends the echo

    engine.onEchoResult(true, false, 3ms);
    EXPECT_EQ(port.calls.back(), "connect;192.168.0.20:44818");
    EXPECT_EQ(engine.nextDeadline(), 5003ms);

    engine.onTcpConnected(7ms);
    EXPECT_TRUE(engine.tcpConnected());
    ASSERT_EQ(port.requests.size(), 1u);
    EXPECT_EQ(bb::BytesToHex(port.requests[0]), "65 00 04 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 ");
    EXPECT_EQ(engine.nextDeadline(), 7ms + 1980ms);
    answer(8ms);
    EXPECT_EQ(events(), (std::vector<std::string>{"state;Sessionhandle287454020"}));

    // Four Get_Attribute_Single with context 0..3 and attributes 1, 2, 3, 7.
    const std::uint8_t attributes[4] = {1, 2, 3, 7};
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(port.requests.size(), 2u + i);
        const bb::Bytes& r = port.requests.back();
        EXPECT_EQ(r[16], i) << "context counter";
        EXPECT_EQ(r[47], attributes[i]) << "attribute";
        EXPECT_EQ(r[4], 0x44);  // the registered handle
        answer(Millis(10 + i));
    }
    EXPECT_EQ(events(), (std::vector<std::string>{"state;Gateway 9", "state;Device found 192.168.0.20",
                                                  "panel;Device found 192.168.0.20", "scan-ended;ok"}));
    EXPECT_EQ(engine.sessionHandle(), kSession);
    EXPECT_EQ(engine.contextCounter(), 3);
    EXPECT_FALSE(engine.nextDeadline());
}

// With an EDS the scan reads the revision as a fifth request (context 4) and says
// what differs from the file before it reports the device found; Start keeps to the
// EDS connection's RPI range.
TEST_F(EngineTest, WithAnEdsTheScanComparesTheIdentityAndStartKeepsTheRpiRange)
{
    EdsIdentity eds;
    eds.vendorCode = 1;
    eds.productCode = 7;
    eds.majorRevision = 3;
    EdsConnectionShape connection;
    connection.connection = 1;
    connection.rpiMinMs = 200;
    connection.rpiMaxMs = 1000;
    engine.setEds(eds, connection);

    engine.scanDevice(0ms);
    engine.onEchoResult(true, false, 0ms);
    engine.onTcpConnected(0ms);
    answer(1ms);
    // The device: vendor 1, device type 12, product code 9, the name, revision 2.5.
    const std::map<std::uint8_t, bb::Bytes> values = {
        {1, {1, 0}}, {2, {12, 0}}, {3, {9, 0}}, {7, {3, 'G', 'W', '9'}}, {4, {2, 5}}};
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(port.requests.size(), 2u + i);
        const bb::Bytes& r = port.requests.back();
        EXPECT_EQ(r[16], i) << "context counter";
        const EncapHeader h = *ReadEncapHeader(r);
        engine.onReceive(BuildRRDataReply(h, kServiceGetAttributeSingle, 0, {}, values.at(r[47])), Millis(2 + i));
    }
    EXPECT_EQ(port.requests.back()[47], 4);
    const auto e = events();
    const std::vector<std::string> tail(e.end() - 5, e.end());
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "state;GW9",
                        "identity-differs;The device differs from its EDS: product code 9 (EDS 7), major revision 2 (EDS 3)",
                        "state;Device found 192.168.0.20", "panel;Device found 192.168.0.20", "scan-ended;ok"}));

    port.calls.clear();
    engine.startIo(10ms);  // the settings' RPI is 100 ms
    EXPECT_EQ(events(), (std::vector<std::string>{
                            "error;RPI 100 ms is outside the range of Connection1 in the EDS (RPI 200 to 1000 ms)"}));
    EXPECT_TRUE(port.calls.empty());
    GristelSettings s = engine.settings();
    s.intervalIndex = 1;  // 200 ms
    engine.setSettings(s);
    engine.startIo(20ms);
    EXPECT_EQ(port.calls.front(), "close-udp");
    EXPECT_EQ(lastService(), kServiceForwardOpen);
    EXPECT_EQ(port.requests.back()[16], 5) << "context counter after the fifth identity request";
}

TEST_F(EngineTest, ScanFailures)
{
    struct Case {
        const char* name;
        std::function<void(ScannerEngine&, GristelSettings&)> drive;
        std::vector<std::string> tail;  // the last events
        std::vector<std::string> calls; // the last transport calls
    };
    const std::vector<Case> cases = {
        {"other network",
         [](ScannerEngine& e, GristelSettings& s) {
             s.deviceAddress = "192.168.1.20";
             e.setSettings(s);
             e.scanDevice(0ms);
         },
         {"message;Networkaddr does not match DeviceAddress", "scan-ended;failed"},
         {"close-tcp"}},
        {"no echo",
         [](ScannerEngine& e, GristelSettings&) {
             e.scanDevice(0ms);
             e.onEchoResult(false, false, 1000ms);
         },
         {"state;Error Scanning", "panel;Error Scanning", "scan-ended;failed"},
         {"echo;192.168.0.20;1000"}},
        {"no ICMP socket",
         [](ScannerEngine& e, GristelSettings&) {
             e.scanDevice(0ms);
             e.onEchoResult(false, true, 0ms);
         },
         {"message;Invalid Handle", "state;Error Scanning", "panel;Error Scanning", "scan-ended;failed"},
         {"echo;192.168.0.20;1000"}},
        {"connect refused",
         [](ScannerEngine& e, GristelSettings&) {
             e.scanDevice(0ms);
             e.onEchoResult(true, false, 0ms);
             e.onTcpConnectFailed("Connection refused", 2ms);
         },
         {"message;Error connecting to adress:192.168.0.20  on Portnumber 44818", "error;Connection refused",
          "scan-ended;failed"},
         {"connect;192.168.0.20:44818", "close-tcp"}},
        {"connect times out",
         [](ScannerEngine& e, GristelSettings&) {
             e.scanDevice(0ms);
             e.onEchoResult(true, false, 0ms);
             e.onTime(4999ms);
             e.onTime(5000ms);
         },
         {"message;Error connecting to adress:192.168.0.20  on Portnumber 44818", "error;Connection timed out",
          "scan-ended;failed"},
         {"connect;192.168.0.20:44818", "close-tcp"}},
    };
    for (const Case& c : cases) {
        FakePort p;
        ScannerEngine e(p);
        GristelSettings s;
        s.deviceAddress = "192.168.0.20";
        e.setSettings(s);
        e.setOwnAddress("192.168.0.5");
        c.drive(e, s);
        std::vector<std::string> got;
        while (auto ev = e.takeEvent())
            got.push_back(Describe(*ev));
        ASSERT_GE(got.size(), c.tail.size()) << c.name;
        EXPECT_EQ(std::vector<std::string>(got.end() - c.tail.size(), got.end()), c.tail) << c.name;
        ASSERT_GE(p.calls.size(), c.calls.size()) << c.name;
        EXPECT_EQ(std::vector<std::string>(p.calls.end() - c.calls.size(), p.calls.end()), c.calls) << c.name;
        EXPECT_FALSE(e.busy()) << c.name;
        EXPECT_FALSE(e.tcpConnected()) << c.name;
        EXPECT_TRUE(p.requests.empty()) << c.name;
        EXPECT_FALSE(e.nextDeadline()) << c.name;
    }
}

TEST_F(EngineTest, SilentDeviceEachRequestWaitsItsFullTimeThenGoesOn)
{
    engine.scanDevice(0ms);
    engine.onEchoResult(true, false, 0ms);
    engine.onTcpConnected(0ms);
    events();
    // The RegisterSession reply never comes: 1980 ms, not one less.
    engine.onTime(1979ms);
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(port.requests.size(), 1u);
    engine.onTime(1980ms);
    EXPECT_EQ(events(), (std::vector<std::string>{"message;Device not responding"}));
    ASSERT_EQ(port.requests.size(), 2u);  // the identity requests go on, with handle -1
    EXPECT_EQ(bb::BytesToHex(bb::ByteSpan(port.requests[1]).subspan(4, 4)), "FF FF FF FF ");
    for (int i = 1; i <= 4; ++i)
        engine.onTime(1980ms * (i + 1));
    const auto tail = events();
    EXPECT_EQ(std::count(tail.begin(), tail.end(), "message;Device not responding"), 4);
    EXPECT_EQ(std::vector<std::string>(tail.end() - 4, tail.end()),
              (std::vector<std::string>{"state;", "state;Error Scanning", "panel;Error Scanning", "scan-ended;failed"}));
}

TEST_F(EngineTest, ReplySplitOverTwoReadsEndsTheWaitWhenComplete)
{
    engine.scanDevice(0ms);
    engine.onEchoResult(true, false, 0ms);
    engine.onTcpConnected(0ms);
    events();
    const bb::Bytes reply = Answer(port.requests.back());
    engine.onReceive(bb::ByteSpan(reply).first(10), 5ms);
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(port.requests.size(), 1u);
    EXPECT_EQ(engine.nextDeadline(), 1980ms);
    engine.onReceive(bb::ByteSpan(reply).subspan(10), 6ms);
    EXPECT_EQ(events(), (std::vector<std::string>{"state;Sessionhandle287454020"}));
    EXPECT_EQ(port.requests.size(), 2u);
}

TEST_F(EngineTest, RescanClosesTheLinkAndPausesOneSecond)
{
    scanned(0ms);
    engine.scanDevice(100ms);
    EXPECT_EQ(port.calls, (std::vector<std::string>{"close-tcp"}));
    EXPECT_FALSE(engine.tcpConnected());
    EXPECT_EQ(engine.nextDeadline(), 1100ms);
    engine.scanDevice(200ms);  // a second Scan meanwhile is ignored
    engine.onTime(1099ms);
    EXPECT_EQ(port.calls.size(), 1u);
    engine.onTime(1100ms);
    EXPECT_EQ(port.calls.back(), "echo;192.168.0.20;1000");
    EXPECT_EQ(events(), (std::vector<std::string>{"scan-started", "state;Scanning...", "panel;Scanning..."}));
}

TEST_F(EngineTest, StartOpensTicksAndWatchdogClosesWithForwardClose)
{
    scanned();
    engine.startIo(1000ms);
    EXPECT_EQ(port.calls, (std::vector<std::string>{"close-udp", "open-udp", "request"}));
    EXPECT_EQ(lastService(), kServiceForwardOpen);
    EXPECT_EQ(engine.io().connectionSerial(), 1000u);  // the tick count at Start
    EXPECT_EQ(engine.contextCounter(), 4);
    answer(1010ms);
    EXPECT_EQ(events(), (std::vector<std::string>{"start-begun", "state;Start Class 1 Connection", "io-state;1",
                                                  "panel;connecting...", "start-ended;open"}));
    EXPECT_EQ(port.calls.back(), "join;239.192.3.128;192.168.0.5");
    EXPECT_EQ(engine.nextDeadline(), 1110ms);

    engine.onTime(1110ms);
    ASSERT_EQ(port.outputs.size(), 1u);
    EXPECT_EQ(port.calls.back(), "output;192.168.0.20");
    engine.onDatagram(input(1, "ABCDEFGH"), kDevice, 1150ms);
    EXPECT_EQ(events(), (std::vector<std::string>{"output;" + bb::BytesToHex(port.outputs[0]),
                                                  "state;connected to 192.168.0.20", "panel;connected to 192.168.0.20",
                                                  "io-state;2", "input;41 42 43 44 45 46 47 48 "}));
    EXPECT_TRUE(engine.sendOutput(bb::ByteSpan(reinterpret_cast<const std::uint8_t*>("12345678"), 8)));

    // Six frames in a row without input end the connection, not five.
    for (int i = 1; i <= 5; ++i)
        engine.onTime(1110ms + i * 100ms);
    EXPECT_EQ(engine.ioState(), IoConnection::kReceiving);
    engine.onTime(1710ms);
    EXPECT_EQ(engine.ioState(), IoConnection::kIdle);
    EXPECT_EQ(port.outputs.size(), 7u);
    EXPECT_EQ(lastService(), kServiceForwardClose);
    EXPECT_EQ(engine.contextCounter(), 5);
    const auto ev = events();
    EXPECT_EQ(std::vector<std::string>(ev.end() - 4, ev.end()),
              (std::vector<std::string>{"connection-removed", "state;Class 1 Connection removed", "panel;disconnected",
                                        "io-state;0"}));
    answer(1720ms);
    EXPECT_TRUE(events().empty());
    EXPECT_FALSE(engine.nextDeadline());
    EXPECT_FALSE(engine.busy());
}

TEST_F(EngineTest, RejectedForwardOpenEndsStartWithItsExplanation)
{
    scanned();
    engine.startIo(0ms);
    const EncapHeader h = *ReadEncapHeader(port.requests.back());
    const auto fo = *ReadForwardOpen(ReadCipRequest(*SendRRDataCip(port.requests.back()))->data);
    engine.onReceive(BuildForwardOpenError(h, fo, 0x01, 0x0315), 5ms);
    const auto ev = events();
    ASSERT_GE(ev.size(), 3u);
    EXPECT_EQ(ev[2], "state;Forwardopen Error : 1");
    EXPECT_NE(ev[3].find("extended status 0x0315"), std::string::npos) << ev[3];
    EXPECT_EQ(ev.back(), "start-ended;not open");
    EXPECT_EQ(engine.multicastAddress(), bb::IpToLong("239.192.3.128"));  // a refusal names no group
    EXPECT_EQ(engine.ioState(), IoConnection::kIdle);
    engine.onTime(5000ms);
    EXPECT_TRUE(port.outputs.empty());
}

// However much a refusal carries behind its status (a socket-address item, bytes up
// to offset 101), it opened no connection: no group is joined, no output frame goes
// out, the UDP socket is closed, and the next Start may follow.
TEST_F(EngineTest, RefusedForwardOpenJoinsNoGroupAndProducesNothing)
{
    // T->O socket address: family 2, port 2222, 239.192.9.9, eight zero bytes.
    const bb::Bytes sockaddr = bb::test::Hex("01 80 10 00 00 02 08 AE EF C0 09 09 00 00 00 00 00 00 00 00");
    const std::uint16_t extended[1] = {0x0100};
    struct Case {
        const char* name;
        std::function<bb::Bytes(const EncapHeader&, const ForwardOpenFields&)> refusal;
    };
    const Case cases[] = {
        {"with a T->O socket-address item",
         [&](const EncapHeader& h, const ForwardOpenFields&) {
             return BuildRRDataReply(h, kServiceForwardOpen, 0x01, extended, {}, sockaddr, 1);
         }},
        {"padded past offset 101",
         [](const EncapHeader& h, const ForwardOpenFields& fo) {
             bb::Bytes r = BuildForwardOpenError(h, fo, 0x01, 0x0100);
             r.resize(110, 0);
             r[98] = 239, r[99] = 192, r[100] = 9, r[101] = 9;
             r[2] = std::uint8_t(r.size() - kEncapHeaderSize);
             return r;
         }},
    };
    for (const Case& c : cases) {
        FakePort p;
        ScannerEngine e(p);
        GristelSettings s;
        s.deviceAddress = "192.168.0.20";
        s.intervalIndex = 0;
        e.setSettings(s);
        e.setOwnAddress("192.168.0.5");
        e.applySettings();
        e.scanDevice(0ms);
        e.onEchoResult(true, false, 0ms);
        e.onTcpConnected(0ms);
        for (int i = 0; i < 5; ++i)
            e.onReceive(Answer(p.requests.back()), 0ms);
        ASSERT_TRUE(e.tcpConnected());
        e.startIo(0ms);
        const bb::Bytes& request = p.requests.back();
        const auto fo = *ReadForwardOpen(ReadCipRequest(*SendRRDataCip(request))->data);
        e.onReceive(c.refusal(*ReadEncapHeader(request), fo), 5ms);
        for (int t = 100; t <= 1000; t += 100)
            e.onTime(Millis(t));
        std::vector<std::string> got;
        while (auto ev = e.takeEvent())
            got.push_back(Describe(*ev));
        EXPECT_EQ(got.back(), "start-ended;not open") << c.name;
        EXPECT_NE(std::find(got.begin(), got.end(), "state;Forwardopen Error : 1"), got.end()) << c.name;
        EXPECT_EQ(std::count_if(p.calls.begin(), p.calls.end(), [](const std::string& call) { return call.rfind("join", 0) == 0; }), 0)
            << c.name;
        EXPECT_TRUE(p.outputs.empty()) << c.name;
        EXPECT_EQ(p.calls.back(), "close-udp") << c.name;
        EXPECT_EQ(e.ioState(), IoConnection::kIdle) << c.name;
        EXPECT_FALSE(e.busy()) << c.name;
    }
}

// A reply that comes after its request's wait ran out answers that request, not
// the next one: it is dropped by its sender context, and the next request still
// waits for its own reply.
TEST_F(EngineTest, LateReplyIsNotTakenForTheNextRequest)
{
    engine.scanDevice(0ms);
    engine.onEchoResult(true, false, 0ms);
    engine.onTcpConnected(0ms);
    answer(1ms);                                   // RegisterSession
    answer(2ms);                                   // vendor ID
    answer(3ms);                                   // device type
    const bb::Bytes productCode = port.requests.back();  // context 2, not answered in time
    engine.onTime(3ms + 1980ms);
    ASSERT_EQ(port.requests.size(), 5u);           // the product name request, context 3
    events();
    // The product code reply (two bytes, 0x4241) arrives now.
    const EncapHeader h = *ReadEncapHeader(productCode);
    engine.onReceive(BuildRRDataReply(h, kServiceGetAttributeSingle, 0, {}, bb::test::Hex("41 42")), 2100ms);
    EXPECT_TRUE(events().empty());
    EXPECT_TRUE(engine.busy());
    answer(2200ms);
    EXPECT_EQ(events(), (std::vector<std::string>{"state;Gateway 9", "state;Device found 192.168.0.20",
                                                  "panel;Device found 192.168.0.20", "scan-ended;ok"}));

    // At Start, the reply to a Forward Close (context 4) that came too late is no
    // Forward Open reply (context 5).
    opened(3000ms);
    engine.onDatagram(input(1, "ABCDEFGH"), kDevice, 3050ms);
    engine.stopIo(3100ms);
    const bb::Bytes forwardClose = port.requests.back();
    engine.onTime(3100ms + 1980ms);
    events();
    engine.startIo(6000ms);
    engine.onReceive(Answer(forwardClose), 6010ms);
    EXPECT_EQ(events(), (std::vector<std::string>{"start-begun", "state;Start Class 1 Connection"}));
    EXPECT_EQ(engine.ioState(), IoConnection::kIdle);
    answer(6020ms);
    EXPECT_EQ(events().back(), "start-ended;open");
}

// Inputs count only from the device's address and, when the Forward Open reply
// named the T->O connection ID, with that ID: a flood from elsewhere neither shows
// as the device's input nor keeps the watchdog from ending the connection.
TEST_F(EngineTest, InputsCountOnlyFromTheDeviceOnTheNamedConnection)
{
    scanned();
    engine.startIo(0ms);
    bb::Bytes request = port.requests.back();
    auto fo = *ReadForwardOpen(ReadCipRequest(*SendRRDataCip(request))->data);
    fo.otId = 0x5A000011;  // the adapter chooses its own IDs
    fo.toId = 0x5A000012;
    engine.onReceive(BuildForwardOpenSuccess(*ReadEncapHeader(request), fo, kDevice, bb::IpToLong("239.192.3.128")), 0ms);
    events();
    const std::uint32_t stranger = bb::IpToLong("192.168.0.66");
    for (int i = 1; i <= 6; ++i) {
        engine.onTime(Millis(i * 100));
        engine.onDatagram(Input(0x5A000012, 1, "FROMELSE"), stranger, Millis(i * 100 + 10));
        engine.onDatagram(Input(0x12345678, 1, "OTHER ID"), kDevice, Millis(i * 100 + 20));
        engine.onDatagram(Input(ConnectionIdsFromSerial(0).toId, 1, "OWN ID.."), kDevice, Millis(i * 100 + 30));
    }
    auto ev = events();
    EXPECT_EQ(std::count_if(ev.begin(), ev.end(), [](const std::string& l) { return l.rfind("input;", 0) == 0; }), 0);
    EXPECT_EQ(std::count(ev.begin(), ev.end(), "io-state;2"), 0);
    EXPECT_EQ(engine.ioState(), IoConnection::kIdle) << "the watchdog ended it";
    EXPECT_EQ(port.outputs.size(), 6u);

    // The device's frames of the named connection are its inputs.
    answer(700ms);  // the Forward Close
    engine.startIo(1000ms);
    request = port.requests.back();
    fo = *ReadForwardOpen(ReadCipRequest(*SendRRDataCip(request))->data);
    fo.otId = 0x5A000013;
    fo.toId = 0x5A000014;
    engine.onReceive(BuildForwardOpenSuccess(*ReadEncapHeader(request), fo, kDevice, bb::IpToLong("239.192.3.128")), 1001ms);
    engine.onDatagram(Input(0x5A000014, 1, "ABCDEFGH"), kDevice, 1050ms);
    EXPECT_EQ(events().back(), "input;41 42 43 44 45 46 47 48 ");
    EXPECT_EQ(engine.ioState(), IoConnection::kReceiving);
}

// Without a Forward Open reply no ID was named: any frame of the device counts,
// still only the device's.
TEST_F(EngineTest, SilentForwardOpenTakesAnyConnectionOfTheDeviceOnly)
{
    scanned();
    engine.startIo(0ms);
    engine.onTime(1980ms);
    events();
    engine.onDatagram(Input(0x77, 1, "FROMELSE"), bb::IpToLong("192.168.0.66"), 1990ms);
    EXPECT_EQ(engine.ioState(), IoConnection::kAwaitingInput);
    engine.onDatagram(Input(0x77, 1, "ABCDEFGH"), kDevice, 1995ms);
    EXPECT_EQ(events().back(), "input;41 42 43 44 45 46 47 48 ");
}

TEST_F(EngineTest, SilentForwardOpenGoesOnWithTheComputedGroup)
{
    scanned();
    engine.startIo(0ms);
    events();
    engine.onTime(1980ms);
    EXPECT_EQ(events(), (std::vector<std::string>{"message;Device not responding", "io-state;1", "panel;connecting...",
                                                  "start-ended;open"}));
    EXPECT_EQ(port.calls.back(), "join;239.192.3.128;192.168.0.5");  // Get_MulticastIP of .20
}

TEST_F(EngineTest, RemoveDuringForwardOpenWaitEndsTheStartWithoutFrames)
{
    scanned();
    engine.startIo(0ms);
    events();
    engine.stopIo(200ms);
    EXPECT_EQ(events(), (std::vector<std::string>{"connection-removed", "state;Class 1 Connection removed",
                                                  "panel;disconnected"}));
    EXPECT_EQ(port.calls.back(), "close-udp");
    EXPECT_EQ(port.requests.size(), 6u);  // no Forward Close: nothing was open
    // The wait runs out as before and the Start ends there.
    engine.onTime(1980ms);
    EXPECT_EQ(events(), (std::vector<std::string>{"message;Device not responding", "start-ended;not open"}));
    engine.onTime(3000ms);
    EXPECT_TRUE(port.outputs.empty());
    EXPECT_FALSE(engine.nextDeadline());
}

TEST_F(EngineTest, DatagramsBeforeTheConnectionIsOpenAreReadAndDropped)
{
    scanned();
    engine.startIo(0ms);
    engine.onDatagram(input(1, "EARLY..."), kDevice, 1ms);  // overtakes the Forward Open reply
    answer(2ms);
    events();
    EXPECT_EQ(engine.ioState(), IoConnection::kAwaitingInput);
    engine.onDatagram(input(1, "LATER..."), kDevice, 50ms);
    EXPECT_EQ(events().back(), "input;4C 41 54 45 52 2E 2E 2E ");
    EXPECT_EQ(engine.ioState(), IoConnection::kReceiving);
}

TEST_F(EngineTest, CloseDuringTheConnectAbandonsTheScan)
{
    engine.scanDevice(0ms);
    engine.onEchoResult(true, false, 0ms);
    events();
    port.calls.clear();
    engine.shutdown(10ms);
    EXPECT_EQ(events(), (std::vector<std::string>{"shutdown-done"}));
    EXPECT_EQ(port.calls, (std::vector<std::string>{"close-udp", "close-udp", "close-tcp"}));
    engine.onTcpConnected(20ms);  // a late report changes nothing
    engine.onTime(6000ms);
    EXPECT_TRUE(events().empty());
    EXPECT_TRUE(port.requests.empty());
}

TEST_F(EngineTest, ShutdownWhileReceivingClosesConnectionThenLinkThenPauses)
{
    scanned();
    opened(0ms);
    engine.onDatagram(input(1, "ABCDEFGH"), kDevice, 10ms);
    events();
    engine.shutdown(20ms);
    EXPECT_EQ(lastService(), kServiceForwardClose);
    EXPECT_EQ(events(), (std::vector<std::string>{"connection-removed", "state;Class 1 Connection removed",
                                                  "panel;disconnected", "io-state;0"}));
    EXPECT_NE(port.calls.back(), "close-tcp");  // not before the Forward Close is answered
    answer(30ms);
    EXPECT_EQ(events(), (std::vector<std::string>{"message;Class 1 Connection removed", "state;TCP-Connection closed"}));
    EXPECT_EQ(port.calls.back(), "close-tcp");
    EXPECT_EQ(engine.nextDeadline(), 2030ms);
    engine.onTime(2029ms);
    EXPECT_TRUE(events().empty());
    engine.onTime(2030ms);
    EXPECT_EQ(events(), (std::vector<std::string>{"shutdown-done"}));
}

TEST_F(EngineTest, ScanAskedForDuringForwardCloseRunsAfterIt)
{
    scanned();
    opened(0ms);
    engine.onDatagram(input(1, "ABCDEFGH"), kDevice, 10ms);
    engine.stopIo(20ms);
    events();
    engine.scanDevice(30ms);
    EXPECT_TRUE(events().empty());
    answer(40ms);  // the Forward Close reply frees the link
    EXPECT_EQ(events().front(), "scan-started");
}

TEST_F(EngineTest, SendWithoutInputsGivesTheHintsForTheLinkState)
{
    const bb::Bytes data(8, 0x31);
    EXPECT_FALSE(engine.sendOutput(data));
    auto ev = events();
    EXPECT_EQ(ev.back(), "send-refused");
    EXPECT_EQ(ev[ev.size() - 2], "state;2. Start class 1 connection (Menu:Options->Start Class 1 Connection)");
    scanned();
    EXPECT_FALSE(engine.sendOutput(data));
    ev = events();
    EXPECT_EQ(ev[ev.size() - 2], "state;Start class 1 connection (Menu:Options->Start Class 1 Connection)");
}

TEST_F(EngineTest, PortInUseEndsStartWithTheSystemText)
{
    port.bindError = "The address is in use";
    engine.startIo(0ms);
    EXPECT_EQ(events(), (std::vector<std::string>{"start-begun", "state;Start Class 1 Connection",
                                                  "message;Error Binding on Port2222", "error;The address is in use",
                                                  "start-ended;not open"}));
    EXPECT_TRUE(port.requests.empty());
    EXPECT_FALSE(engine.busy());
}

}  // namespace
