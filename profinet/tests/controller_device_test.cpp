// Holvast's controller engine against the simulated device, in memory and driven by
// hand: a scan, setting the name and address, Start (identify by name, Connect,
// PrmEnd, ApplicationReady), cyclic data both ways, an alarm with both
// acknowledgements, silence with the watchdog and the automatic restart. Every frame
// of the session also goes into a pcap capture that tshark judges.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "common/core/ipv4_text.h"
#include "common/testing/test_bytes.h"
#include "profinet/core/controller_engine.h"
#include "profinet/tests/device_wire.h"

using namespace holvast;
using namespace std::chrono_literals;
using holvast::test::DeviceWire;

namespace {

class Session : public ::testing::Test {
public:
    Session() { controller.setOwnMac(test::kControllerMac); }

    // The wire hands the controller what the devices sent.
    void onFrame(bb::ByteSpan f, Millis now) { controller.onFrame(f, now); }
    void onDatagram(RpcSocket s, bb::ByteSpan d, std::uint32_t ip, std::uint16_t port, Millis now)
    {
        controller.onDatagram(s, d, ip, port, now);
    }

protected:
    static pnsim::DeviceConfig DeviceConfig()
    {
        pnsim::DeviceConfig c;
        c.name = "nexilus-pn-2";  // until the scan dialog's Set renames it
        return c;
    }
    pnsim::DeviceModel& useDevice(const pnsim::DeviceConfig& c = DeviceConfig())
    {
        device = &wire.addDevice(c);
        return *device;
    }

    // Time passes in 10 ms steps; deadlines when due.
    void run(Millis span)
    {
        const Millis end = wire.now + span;
        while (wire.now < end) {
            wire.now += 10ms;
            if (auto d = controller.nextDeadline(); d && *d <= wire.now)
                controller.onTime(wire.now);
            wire.devicesOnTime();
            wire.pump(*this);
            drain();
        }
    }
    void drain()
    {
        while (auto e = controller.takeEvent())
            events.push_back(Describe(*e));
    }
    bool saw(const std::string& line) const
    {
        return std::find(events.begin(), events.end(), line) != events.end();
    }
    template <typename P>
    bool runUntil(P done, Millis limit)
    {
        const Millis end = wire.now + limit;
        while (!done() && wire.now < end)
            run(10ms);
        return done();
    }

    // Scan, then the scan dialog's Set: address and name.
    void scanAndSet()
    {
        ASSERT_TRUE(controller.scan(wire.now));
        ASSERT_TRUE(runUntil([&] { return saw("scan-ended;1"); }, 10s));
        EXPECT_TRUE(saw("device;0;:02:00:00:0A:0B:0C"));
        controller.selectDevice(controller.device(0).mac);
        ASSERT_TRUE(controller.setIp(bb::IpToLong("172.16.48.233"), bb::IpToLong("255.255.255.0"),
                                     bb::IpToLong("172.16.48.233"), wire.now));
        ASSERT_TRUE(runUntil([&] { return saw("dcp-done;2;258;0"); }, 5s));
        ASSERT_TRUE(controller.setName("nexilus-pn", wire.now));
        ASSERT_TRUE(runUntil([&] { return saw("dcp-done;1;258;0"); }, 5s));
    }

    void start()
    {
        ASSERT_TRUE(controller.startConnection(wire.now));
        ASSERT_TRUE(runUntil([&] { return saw("start-ended;running"); }, 20s));
    }

    DeviceWire wire;
    ControllerEngine controller{wire};
    pnsim::DeviceModel* device = nullptr;
    std::vector<std::string> events;
};

void JudgeCapture(const pnsim::PcapEthernet& pcap, const std::string& name)
{
    const auto dir = std::filesystem::temp_directory_path() / "holvast-session";
    std::filesystem::create_directories(dir);
    const auto file = dir / name;
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(pcap.bytes().data()), std::streamsize(pcap.bytes().size()));
    if (std::system("command -v tshark > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "tshark is missing: the capture " << file << " was not judged";
    std::string judge;
    for (const char* c : {PCAP_JUDGE_CANDIDATES})
        if (std::filesystem::exists(c))
            judge = c;
    if (judge.empty())
        GTEST_SKIP() << "pcap_judge.py not found beside the source tree";
    const std::string cmd = "python3 '" + judge + "' profinet '" + file.string() + "' > '" + file.string() + ".txt' 2>&1";
    const int rc = std::system(cmd.c_str());
    std::ifstream in(file.string() + ".txt");
    const std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(rc, 0) << report;
    EXPECT_NE(report.find(" 0 failed"), std::string::npos) << report;
}

}  // namespace

TEST_F(Session, ScanSetNameConnectCyclicAlarmSilenceRestart)
{
    useDevice();
    scanAndSet();
    EXPECT_EQ(device->config().name, "nexilus-pn");
    EXPECT_EQ(device->config().ip, bb::IpToLong("172.16.48.233"));
    EXPECT_EQ(device->config().mask, bb::IpToLong("255.255.255.0"));

    start();
    EXPECT_TRUE(saw("state;Name Ok"));
    EXPECT_TRUE(saw("state;Connected - Running"));
    EXPECT_TRUE(device->arRunning()) << "the device took our ApplicationReady response";
    EXPECT_EQ(controller.outputFrameId(), 0xC001);
    EXPECT_EQ(controller.rtDeviceMac(), device->config().mac);

    // Outputs reach the device, and come back as inputs.
    ASSERT_TRUE(controller.sendOutput(bb::ByteSpan(reinterpret_cast<const std::uint8_t*>("ABCDEFGH"), 8)));
    ASSERT_TRUE(runUntil([&] { return saw("input;41 42 43 44 45 46 47 48"); }, 2s));
    EXPECT_EQ(std::string(device->outputs().begin(), device->outputs().end()), "ABCDEFGH");
    EXPECT_EQ(controller.watchdogCount(), 0);

    // An alarm: transport ACK and the application's AlarmAck close it on the device.
    ASSERT_TRUE(device->raiseAlarm(wire.now));
    ASSERT_TRUE(runUntil([&] { return !device->alarmOpen(); }, 2s));
    EXPECT_TRUE(device->alarmTransportAcked());
    EXPECT_TRUE(saw("state;RTA-Alarm received"));
    run(500ms);
    EXPECT_FALSE(controller.alarmAckPending()) << "the device acknowledged our AlarmAck";
    // A second alarm goes through the same way (the sequence numbers advanced).
    ASSERT_TRUE(device->raiseAlarm(wire.now));
    ASSERT_TRUE(runUntil([&] { return !device->alarmOpen(); }, 2s));

    // Silence: 20 output cycles without input, then the restart brings it back.
    device->setSilent(true);
    ASSERT_TRUE(runUntil([&] { return saw("timed-out"); }, 5s));
    EXPECT_EQ(controller.connectionState(), 0);
    EXPECT_TRUE(saw("panel;Device timed out"));
    ASSERT_TRUE(runUntil([&] { return saw("panel;restart"); }, 3s));
    device->setSilent(false);
    events.clear();
    ASSERT_TRUE(runUntil([&] { return saw("start-ended;running"); }, 30s));
    EXPECT_EQ(controller.sessionKey(), 1) << "Stop inside the restart reset the session key";
    // The same inputs as before the silence: exchanged, but no new monitor entry.
    run(3s);
    EXPECT_EQ(controller.connectionState(), 3);
    EXPECT_FALSE(saw("timed-out"));
    EXPECT_EQ(std::string(controller.inputImage().begin(), controller.inputImage().end()), "ABCDEFGH");
    EXPECT_FALSE(saw("input;41 42 43 44 45 46 47 48"));

    controller.stopConnection(wire.now);
    EXPECT_FALSE(wire.socketsOpen);
    JudgeCapture(wire.pcap, "session.pcap");
}

TEST_F(Session, TaggedInputFramesAndModuleDifference)
{
    pnsim::DeviceConfig c = DeviceConfig();
    c.name = "nexilus-pn";
    c.ip = bb::IpToLong("172.16.48.233");
    c.tagged = true;
    pnsim::DeviceModel& tagged = useDevice(c);
    tagged.setModuleDiff(true);
    controller.selectDevice(c.mac);
    start();
    EXPECT_TRUE(saw("state;slot 1: the device has no module 0x00080000"));
    EXPECT_TRUE(saw("state;slot 2: wrong submodule"));
    ASSERT_TRUE(controller.sendOutput(bb::ByteSpan(reinterpret_cast<const std::uint8_t*>("12345678"), 8)));
    run(1s);
    EXPECT_TRUE(saw("input;31 32 33 34 35 36 37 38")) << "tagged input frames are read 4 bytes further on";
    ASSERT_TRUE(tagged.raiseAlarm(wire.now));
    run(1s);
    EXPECT_FALSE(tagged.alarmOpen());
    JudgeCapture(wire.pcap, "tagged.pcap");
}

TEST_F(Session, RefusedConnectIsNamedInWordsAndRetriedSixTimes)
{
    useDevice();
    scanAndSet();
    device->setConnectStatus(0xDB810207);  // connect, PNIO, faulty IOCRBlockReq, parameter 7
    ASSERT_TRUE(controller.startConnection(wire.now));
    ASSERT_TRUE(runUntil([&] { return saw("start-ended;failed"); }, 30s));
    const std::string words =
        "state;Connect failed: error code 0xDB (connect), decode 0x81 (PNIO), code 1 0x02 (faulty IOCRBlockReq), "
        "code 2 0x07 (parameter 7)";
    EXPECT_EQ(std::count(events.begin(), events.end(), words), 6);
    EXPECT_EQ(std::count(events.begin(), events.end(), "state;Invalid Res-Status" + std::to_string(0xDB810207u)), 6);
    EXPECT_EQ(controller.connectionState(), 0);
    EXPECT_FALSE(controller.autoRestart()) << "a Start that never ran does not restart";
}

TEST_F(Session, FactoryResetAndSignalReadTheDevicesAnswer)
{
    useDevice();
    scanAndSet();
    ASSERT_TRUE(controller.signal(wire.now));
    ASSERT_TRUE(runUntil([&] { return saw("dcp-done;3;258;0"); }, 5s));
    EXPECT_EQ(device->signals(), 1);
    ASSERT_TRUE(controller.factoryReset(wire.now));
    ASSERT_TRUE(runUntil([&] { return saw("dcp-done;4;258;0"); }, 5s));
    EXPECT_EQ(device->factoryResets(), 1);
    EXPECT_EQ(device->config().name, "");
    // A device that no longer answers: the Set reports no answer, not the last result.
    device->setSilent(true);
    ASSERT_TRUE(controller.signal(wire.now));
    ASSERT_TRUE(runUntil([&] { return saw("dcp-done;3;258;258"); }, 5s));
}

namespace {

std::shared_ptr<const Gsdml> SimGsdml()
{
    std::ifstream in(HOLVAST_SIM_GSDML, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return std::make_shared<const Gsdml>(std::get<Gsdml>(ReadGsdml(text)));
}

}  // namespace

// The device of the GSDML: the chosen modules connected with their parameter records
// written before PrmEnd, data of three modules in their slots both ways.
TEST_F(Session, GsdmlDeviceWithModulesInTheirSlots)
{
    const auto gsdml = SimGsdml();
    pnsim::DeviceConfig c = DeviceConfig();
    c.name = "nexilus-pn";
    c.ip = bb::IpToLong("172.16.48.233");
    c.gsdml = gsdml;
    c.im0.orderId = "BB-PN-SIM-1";
    useDevice(c);
    controller.selectDevice(c.mac);
    ControllerSettings s;
    s.layout = std::make_shared<const ArLayout>(
        std::get<ArLayout>(LayoutFromGsdml(*gsdml, "DAP_1", {{1, "IDM_30"}, {2, "IDM_31"}, {3, "IDM_40"}})));
    controller.setSettings(s);
    EXPECT_EQ(controller.inputImage().size(), 5u);
    EXPECT_EQ(controller.outputImage().size(), 5u);
    start();
    EXPECT_FALSE(std::any_of(events.begin(), events.end(),
                             [](const std::string& e) { return e.find("slot ") != std::string::npos; }))
        << "the device has the modules expected";
    // Both records with their defaults, in slot order, before the AR ran.
    EXPECT_EQ(device->writtenRecords(),
              (std::vector<pnsim::WrittenRecord>{{2, 1, 100, bb::test::Hex("01 08 01 F4")},
                                                 {3, 2, 0x0101, bb::test::Hex("50 FE")}}));
    // DO 8 in slot 2 and AO 2x16 in slot 3 out; the device echoes them into DI 8 in
    // slot 1 and AI 2x16 in slot 3.
    ASSERT_TRUE(controller.sendOutput(bb::test::Hex("A5 01 02 03 04")));
    ASSERT_TRUE(runUntil([&] { return saw("input;A5 01 02 03 04"); }, 2s));
    EXPECT_EQ(bb::test::Vec(device->outputs()), bb::test::Hex("A5 01 02 03 04"));

    // I&M0 of the access point, read in the running relation.
    ASSERT_TRUE(controller.readIm0(wire.now));
    EXPECT_FALSE(controller.readIm0(wire.now)) << "one read at a time";
    ASSERT_TRUE(runUntil([&] { return saw("im0;002A;BB-PN-SIM-1;SIM-0001;1;V1.0.0"); }, 2s));
    EXPECT_EQ(device->im0Reads(), 1);
    EXPECT_EQ(controller.connectionState(), 3);
    controller.stopConnection(wire.now);
    EXPECT_FALSE(controller.readIm0(wire.now)) << "no relation, no read";
    JudgeCapture(wire.pcap, "gsdml.pcap");
}

TEST_F(Session, GsdmlModuleDifferenceInTheFilesNames)
{
    const auto gsdml = SimGsdml();
    pnsim::DeviceConfig c = DeviceConfig();
    c.name = "nexilus-pn";
    c.ip = bb::IpToLong("172.16.48.233");
    c.gsdml = gsdml;
    c.plugged = {{1, "IDM_31"}};  // the device has DO 8 in slot 1 and nothing in slot 2
    useDevice(c);
    controller.selectDevice(c.mac);
    ControllerSettings s;
    s.layout = std::make_shared<const ArLayout>(
        std::get<ArLayout>(LayoutFromGsdml(*gsdml, "DAP_1", {{1, "IDM_30"}, {2, "IDM_31"}})));
    controller.setSettings(s);
    start();
    EXPECT_TRUE(saw("state;slot 1: expected 'DI 8xLogicLevel' (0x30), the device has 'DO 8xLogicLevel' (0x31)"));
    EXPECT_TRUE(saw("state;slot 2: expected 'DO 8xLogicLevel' (0x31), the device has none"));
}

// A device whose file has no record 100 for DO 8 refuses its Write: the attempt
// fails in words, as a refused Connect does, and Start tries again.
TEST_F(Session, GsdmlRecordTheDeviceRefusesFailsTheAttempt)
{
    std::ifstream in(HOLVAST_SIM_GSDML, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    text.replace(text.find("Index=\"100\""), 11, "Index=\"101\"");
    pnsim::DeviceConfig c = DeviceConfig();
    c.name = "nexilus-pn";
    c.ip = bb::IpToLong("172.16.48.233");
    c.gsdml = std::make_shared<const Gsdml>(std::get<Gsdml>(ReadGsdml(text)));
    useDevice(c);
    controller.selectDevice(c.mac);
    ControllerSettings s;
    s.layout = std::make_shared<const ArLayout>(
        std::get<ArLayout>(LayoutFromGsdml(*SimGsdml(), "DAP_1", {{1, "IDM_30"}, {2, "IDM_31"}})));
    controller.setSettings(s);
    ASSERT_TRUE(controller.startConnection(wire.now));
    ASSERT_TRUE(runUntil([&] { return saw("start-ended;failed"); }, 30s));
    EXPECT_EQ(std::count(events.begin(), events.end(), "state;Write refused: " + std::to_string(0xDF80B000u)), 6);
    EXPECT_TRUE(device->writtenRecords().empty());
    EXPECT_FALSE(device->arRunning()) << "no PrmEnd after a refused record";
}
