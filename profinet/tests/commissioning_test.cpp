// The commissioning procedure with the controller engine against simulated devices,
// on a hand-driven clock with the product's own waits: the scan and the choice of
// the station, the dialog's Set with its 11 s and 21 s, Start through Connect,
// PrmEnd and ApplicationReady to cyclic exchange, a name that is not found, a
// refused Set, the watchdog's restart, an alarm, and the commands that wait for a
// DCP procedure still running.
#include <gtest/gtest.h>

#include <algorithm>

#include "profinet/core/commissioning.h"
#include "profinet/tests/device_wire.h"

using namespace holvast;
using namespace std::chrono_literals;
using holvast::test::DeviceWire;

namespace {

constexpr std::uint32_t kMask24 = 0xFFFFFF00;

pnsim::DeviceConfig Device(const std::string& name, std::uint8_t macLast = 0x0C)
{
    pnsim::DeviceConfig c;
    c.name = name;
    c.mac[5] = macLast;
    return c;
}

class Commissioned : public ::testing::Test {
public:
    Commissioned()
    {
        engine.setOwnMac(test::kControllerMac);
        procedure.setTiming(CommissioningTiming{});  // the product's waits
    }

    // What the session does with the transport's frames: the engine takes them,
    // the procedure follows what it said.
    void onFrame(bb::ByteSpan f, Millis now)
    {
        engine.onFrame(f, now);
        procedure.absorb(now);
    }
    void onDatagram(RpcSocket s, bb::ByteSpan d, std::uint32_t ip, std::uint16_t port, Millis now)
    {
        engine.onDatagram(s, d, ip, port, now);
        procedure.absorb(now);
    }

protected:
    void settle()
    {
        wire.pump(*this);
        while (auto e = procedure.takeEvent())
            events.push_back({wire.now, Describe(*e)});
    }

    // The hand-driven clock: from one deadline to the next until `done` holds or
    // `limit` has passed.
    template <typename Done>
    bool runUntil(Done done, Millis limit)
    {
        settle();
        const Millis end = wire.now + limit;
        while (!done()) {
            const auto next = bb::Earliest({engine.nextDeadline(), procedure.nextDeadline(), wire.devicesDeadline()});
            if (!next || *next > end) {
                wire.now = end;
                return false;
            }
            wire.now = std::max(wire.now, *next);
            engine.onTime(wire.now);
            procedure.onTime(wire.now);
            wire.devicesOnTime();
            settle();
        }
        return true;
    }
    bool runUntilSeen(const std::string& line, Millis limit)
    {
        return runUntil([&] { return when(line).has_value(); }, limit);
    }
    void runFor(Millis span)
    {
        runUntil([] { return false; }, span);
    }

    std::optional<Millis> when(const std::string& line) const
    {
        for (const auto& [at, e] : events)
            if (e == line)
                return at;
        return std::nullopt;
    }
    int count(const std::string& line) const
    {
        return int(std::count_if(events.begin(), events.end(), [&](const auto& e) { return e.second == line; }));
    }
    int countPrefix(const std::string& prefix) const
    {
        return int(std::count_if(events.begin(), events.end(), [&](const auto& e) { return e.second.starts_with(prefix); }));
    }
    std::string trace() const
    {
        std::string out;
        for (const auto& [at, e] : events)
            out += std::to_string(at.count()) + " " + e + "\n";
        return out;
    }

    // Scan from now: Identify All waits up to 5 s for the first answer, then the
    // answers are collected for about 4 s.
    void scanned(Millis takes = Millis(101 * 40))
    {
        const Millis begun = wire.now;
        ASSERT_EQ(procedure.scan(wire.now), Commissioning::ScanStart::Begun);
        ASSERT_TRUE(runUntil([&] { return when("scan-closed") || countPrefix("scan-done;") > 0; }, 10s)) << trace();
        EXPECT_EQ(wire.now - begun, takes);
    }

    void running()
    {
        ASSERT_TRUE(procedure.start(wire.now));
        ASSERT_TRUE(runUntilSeen("first-input", 30s)) << trace();
        ASSERT_EQ(engine.connectionState(), 3);
    }

    DeviceWire wire;
    ControllerEngine engine{wire};
    Commissioning procedure{engine};
    std::vector<std::pair<Millis, std::string>> events;
};

// A device from the shelf (another name, no address): the dialog's Set gives it
// both with the tool's waits, a second scan finds it right, and Start reaches
// cyclic exchange through Connect, PrmEnd and ApplicationReady.
TEST_F(Commissioned, ScanSetAndStartToCyclicExchange)
{
    pnsim::DeviceModel& device = wire.addDevice(Device("nexilus-pn-2"));
    scanned();
    EXPECT_TRUE(when("scan-done;1;0")) << trace();
    for (const char* shown : {"label;Found Device", "station;0", "state;Device: Zerrik NEXILUS", "state;Name:nexilus-pn-2",
                              "state;IP-Addr:0.0.0.0", "set-allowed;yes", "start-allowed;no", "factory-reset-allowed"})
        EXPECT_TRUE(when(shown)) << shown << "\n" << trace();
    EXPECT_EQ(engine.selectedDeviceMac(), device.config().mac);

    // Set: the address a second after the click, the device's 11 s, the name, a
    // second, the device's 21 s; the dialog's line grows a dot a second.
    const Millis click = wire.now;
    ASSERT_TRUE(procedure.setToWanted(kMask24, wire.now));
    EXPECT_FALSE(procedure.signal(wire.now)) << "no Signal while the Set runs";
    ASSERT_TRUE(runUntil([&] { return device.config().ip != 0; }, 5s));
    EXPECT_EQ(wire.now - click, 1000ms);
    EXPECT_EQ(device.config().mask, kMask24);
    ASSERT_TRUE(runUntil([&] { return device.config().name == "nexilus-pn"; }, 20s));
    EXPECT_EQ(wire.now - click, 12000ms);
    ASSERT_TRUE(runUntilSeen("state;Setting ok", 40s)) << trace();
    EXPECT_EQ(wire.now - click, 1000ms + 11000ms + 1000ms + 21000ms);
    EXPECT_EQ(count("label-dot"), 11 + 21);
    EXPECT_TRUE(when("state;Setting IP-Address") && when("state;Setting name") &&
                when("state;Device is writing please wait..."));
    // The dialog closed with the values the scan found (not read again).
    EXPECT_LT(*when("state;Show Values Set"), *when("state;Setting ok") + 1ms);
    EXPECT_TRUE(when("scan-closed"));
    EXPECT_FALSE(when("name-panel;nexilus-pn"));
    EXPECT_FALSE(procedure.scanRunning());

    // A second scan: name and address are the wanted ones, Start may be chosen.
    events.clear();
    scanned();
    EXPECT_TRUE(when("start-allowed;yes")) << trace();
    procedure.closeScan(wire.now);
    settle();
    EXPECT_TRUE(when("name-panel;nexilus-pn")) << trace();

    // Start: identify by name, Connect, PrmEnd, the device's ApplicationReady answered.
    wire.sentDatagrams.clear();
    running();
    EXPECT_TRUE(when("state;Name Ok") && when("state;Connected - Running"));
    EXPECT_TRUE(device.arRunning()) << "the device took our ApplicationReady response";
    ASSERT_EQ(wire.sentDatagrams.size(), 3u);
    const auto connect = ReadRpcPacket(wire.sentDatagrams[0]);
    const auto prmEnd = ReadRpcPacket(wire.sentDatagrams[1]);
    const auto ready = ReadRpcPacket(wire.sentDatagrams[2]);
    ASSERT_TRUE(connect && prmEnd && ready);
    EXPECT_EQ(connect->header.opnum, kOpConnect);
    EXPECT_EQ(connect->header.packetType, kRpcRequest);
    EXPECT_EQ(wire.sentDatagrams[0].size(), 441u);
    EXPECT_EQ(prmEnd->header.opnum, kOpControl);
    EXPECT_EQ(prmEnd->header.sequence, connect->header.sequence + 1);
    const auto prmEndBlock = ReadControlBlock(prmEnd->blocks);
    ASSERT_TRUE(prmEndBlock);
    EXPECT_EQ(prmEndBlock->type, kBlockPrmEndReq);
    EXPECT_EQ(prmEndBlock->command, kControlPrmEnd);
    EXPECT_EQ(prmEndBlock->sessionKey, 1);
    EXPECT_EQ(ready->header.packetType, kRpcResponse);
    EXPECT_EQ(ready->header.opnum, kOpControl);
    EXPECT_EQ(ready->header.serverBootTime, kApplicationReadyBootTime);
    const auto readyBlock = ReadControlBlock(ready->blocks);
    ASSERT_TRUE(readyBlock);
    EXPECT_EQ(readyBlock->type, kBlockAppReadyRes);
    EXPECT_EQ(readyBlock->command, kControlDone);
    EXPECT_EQ(readyBlock->sessionKey, 1);

    // Cyclic exchange: outputs reach the device and come back as inputs.
    ASSERT_TRUE(engine.sendOutput(bb::ByteSpan(reinterpret_cast<const std::uint8_t*>("ABCDEFGH"), 8)));
    ASSERT_TRUE(runUntilSeen("input;41 42 43 44 45 46 47 48", 2s)) << trace();
    EXPECT_EQ(std::string(device.outputs().begin(), device.outputs().end()), "ABCDEFGH");
}

// Start looks for the name 20 times, each a 3 s pause and an 8 s wait for an
// answer, then says so; a limit given to Start ends its wait long before.
TEST_F(Commissioned, NameNotFoundAfterTwentyAttempts)
{
    wire.addDevice(Device("someone-else"));
    ASSERT_TRUE(procedure.start(wire.now, 5000ms));
    ASSERT_TRUE(runUntilSeen("start-timed-out", 10s));
    EXPECT_EQ(wire.now, 5000ms);
    ASSERT_TRUE(runUntilSeen("state;Name not found", 300s)) << trace();
    EXPECT_EQ(wire.now, 1000ms + 20 * (101 * 30ms + 8000ms));
    EXPECT_TRUE(when("start-ended;failed"));
    EXPECT_FALSE(when("state;Name Ok"));
    const auto identifies = std::count_if(wire.sentFrames.begin(), wire.sentFrames.end(), [](const bb::Bytes& f) {
        return f.size() > 15 && f[14] == 0xFE && f[15] == 0xFE;
    });
    EXPECT_EQ(identifies, 20);
    EXPECT_TRUE(wire.sentDatagrams.empty()) << "no Connect without the name";
}

// A device that refuses the address: the window's Set says so when the Set's wait
// ends, still sets the name, and ends "Error Setting"; a run without a dialog stops
// at the refusal, narrates nothing, and leaves the name as it was.
TEST_F(Commissioned, RefusedAddress)
{
    pnsim::DeviceModel& device = wire.addDevice(Device("nexilus-pn-2"));
    device.setIpRefusal(0x03);
    scanned();
    const Millis click = wire.now;
    ASSERT_TRUE(procedure.setToWanted(kMask24, wire.now));
    ASSERT_TRUE(runUntilSeen("set-ended;refused", 60s)) << trace();
    EXPECT_EQ(*when("message;Error setting IP-Address") - click, 1000ms + 2500ms);
    EXPECT_EQ(device.config().name, "nexilus-pn");
    EXPECT_EQ(device.config().ip, 0u);
    EXPECT_TRUE(when("state;Error Setting") && when("panel;Error Setting"));
    EXPECT_FALSE(when("message;Error setting name"));
}

TEST_F(Commissioned, RefusedAddressStopsARunWithoutDialog)
{
    pnsim::DeviceModel& device = wire.addDevice(Device("nexilus-pn-2"));
    device.setIpRefusal(0x03);
    procedure.setOptions({StationChoice::NamedThenDevice, false, false, true});
    procedure.setTiming(CommissioningTiming::withoutDialog(ControllerTiming{}));
    scanned();
    const Millis click = wire.now;
    SetPlan plan;
    plan.address = SetPlan::Address{bb::IpToLong("172.16.48.233"), kMask24, bb::IpToLong("172.16.48.233")};
    plan.name = "nexilus-pn";
    ASSERT_TRUE(procedure.set(plan, wire.now));
    ASSERT_TRUE(runUntilSeen("set-ended;refused", 60s)) << trace();
    EXPECT_EQ(wire.now - click, 2500ms) << "the Set's own wait, no dialog's";
    EXPECT_TRUE(when("message;Error setting IP-Address"));
    runFor(30s);
    EXPECT_EQ(device.config().name, "nexilus-pn-2");
    for (const char* narration : {"label;", "state;Setting", "panel;Setting", "set-allowed;", "label-dot"})
        EXPECT_EQ(countPrefix(narration), 0) << narration << "\n" << trace();
}

// Which station a scan chooses: the window the first answer, a run without a
// dialog the wanted name, else the first that named its device, else the first.
TEST_F(Commissioned, StationChoice)
{
    pnsim::DeviceConfig plain = Device("plain", 0x01);
    plain.deviceIdBlock = false;
    wire.addDevice(plain);
    wire.addDevice(Device("other", 0x02));
    wire.addDevice(Device("wanted", 0x03));
    struct Case {
        StationChoice choice;
        std::string wanted;
        int row;
    };
    for (const Case& c : {Case{StationChoice::FirstAnswer, "wanted", 0}, Case{StationChoice::NamedThenDevice, "wanted", 2},
                          Case{StationChoice::NamedThenDevice, "nobody", 1}}) {
        events.clear();
        CommissioningOptions o;
        o.choice = c.choice;
        procedure.setOptions(o);
        procedure.setWanted(c.wanted, "172.16.48.233", wire.now);
        scanned();
        EXPECT_TRUE(when("scan-done;3;" + std::to_string(c.row))) << c.wanted << "\n" << trace();
        EXPECT_EQ(engine.selectedDeviceMac()[5], std::uint8_t(c.row + 1));
        procedure.closeScan(wire.now);
        settle();
    }
}

// A scan that finds nothing says so and closes its dialog 4 s later.
TEST_F(Commissioned, NothingFoundClosesTheDialog)
{
    scanned(5000ms + Millis(101 * 40));
    EXPECT_TRUE(when("scan-done;0;-1"));
    EXPECT_TRUE(when("state;No device found") && when("label;No device found"));
    const Millis ended = wire.now;
    ASSERT_TRUE(runUntilSeen("scan-closed", 10s));
    EXPECT_EQ(wire.now - ended, 4000ms);
    EXPECT_FALSE(when("factory-reset-allowed"));
}

// The watchdog drops a silent device after 20 output periods without input; the
// automatic restart starts it again. An alarm is acknowledged and closed.
TEST_F(Commissioned, AlarmWatchdogAndRestart)
{
    pnsim::DeviceModel& device = wire.addDevice(Device("nexilus-pn"));
    running();

    ASSERT_TRUE(device.raiseAlarm(wire.now));
    ASSERT_TRUE(runUntil([&] { return !device.alarmOpen(); }, 2s));
    EXPECT_TRUE(device.alarmTransportAcked());
    EXPECT_EQ(count("state;RTA-Alarm received"), 1);

    const auto inputAt = wire.now;
    device.setSilent(true);
    ASSERT_TRUE(runUntilSeen("timed-out", 10s));
    // The last input came within one device cycle before the silence.
    EXPECT_LE(wire.now - inputAt, 21 * 120ms);
    EXPECT_GE(wire.now - inputAt, 20 * 120ms - 128ms);
    EXPECT_TRUE(when("panel;Device timed out"));
    EXPECT_EQ(engine.connectionState(), 0);
    ASSERT_TRUE(runUntilSeen("panel;restart", 3s));
    device.setSilent(false);
    events.clear();
    ASSERT_TRUE(runUntilSeen("first-input", 30s)) << trace();
    EXPECT_EQ(engine.sessionKey(), 1) << "Stop inside the restart reset the session key";
    EXPECT_TRUE(device.arRunning());
}

// Commands given while a DCP procedure waits follow it when it ends: FactoryReset
// during the scan's collection, Set during Signal's wait.
TEST_F(Commissioned, CommandsWaitForTheDcpProcedureBeforeThem)
{
    pnsim::DeviceModel& device = wire.addDevice(Device("nexilus-pn-2"));
    ASSERT_EQ(procedure.scan(wire.now), Commissioning::ScanStart::Begun);
    settle();
    ASSERT_TRUE(procedure.factoryReset(wire.now));
    settle();
    EXPECT_TRUE(when("panel;Factory-Reset"));
    EXPECT_EQ(device.factoryResets(), 0);
    ASSERT_TRUE(runUntil([&] { return device.factoryResets() == 1; }, 10s));
    EXPECT_EQ(wire.now, Millis(101 * 40)) << "sent when the scan was through";
    ASSERT_TRUE(runUntilSeen("state;Factory-Reset-OK", 20s)) << trace();
    EXPECT_EQ(wire.now, Millis(101 * 40 + 101 * 100));
    EXPECT_EQ(count("busy;on"), 1);
    EXPECT_EQ(count("busy;off"), 1);

    // The reset left the device nameless; Set right after Signal waits for Signal's 2.5 s.
    const Millis click = wire.now;
    ASSERT_TRUE(procedure.signal(wire.now));
    ASSERT_TRUE(procedure.setToWanted(kMask24, wire.now));
    settle();
    EXPECT_EQ(device.signals(), 1);
    ASSERT_TRUE(runUntil([&] { return device.config().ip != 0; }, 10s));
    EXPECT_EQ(wire.now - click, 2500ms + 1000ms);
}

}  // namespace
