// The DeviceNet master engine against simulated slaves on the in-memory bus, through
// the converter's serial side: the master's frames go out as converter frames, the
// converter puts them on the bus and hands the slaves' answers back as bytes, which
// the converter link's parser turns into frames for the master. Time moves by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "canlink/core/can_link.h"
#include "canlink/core/converter_frame.h"
#include "devicenet/core/devicenet_master.h"
#include "sim/can/core/converter_station.h"
#include "sim/can/core/devicenet_slave.h"

using namespace cansim;
using namespace std::chrono_literals;
using murvane::DnSlaveState;
using murvane::TDeviceNetSlave;
using murvane::TRS_DeviceNet;

namespace {

struct Slave : TDeviceNetSlave {
    int changes = 0;
    explicit Slave(std::uint8_t mac)
    {
        MACID = mac;
        OpenRequest = true;
        PollEnabled = true;
    }
};

struct Rig : canlink::CanFrameSink {
    CanBus bus;
    ConverterStation converter{bus, {}};
    std::vector<std::unique_ptr<DeviceNetSlave>> sims;
    Millis now{0};
    std::vector<std::string> texts;
    std::vector<int> duplicateMacs;
    std::vector<TCANMessage> onBus;
    TRS_DeviceNet dn{*this};
    canlink::CanLink link{[](std::span<const std::uint8_t>) {}};  // its receive side

    Rig()
    {
        bus.attach(converter);
        bus.setTap([this](const TCANMessage& m, const CanStation*, Millis) { onBus.push_back(m); });
        dn.setComNumber(1);
        link.setOnReceive([this](const TCANMessage& m) { dn.FrameReceived(m, now); });
    }
    bool sendCan(const TCANMessage& m) override
    {
        converter.onHostBytes(canlink::encodeConverterFrame(m).span(), now);
        return true;
    }
    void initialize()
    {
        if (dn.Initialize(now))
            dn.portOpened({}, now);
        drain();
    }
    // The master's texts, changed inputs (counted on the test's slave records) and
    // Duplicate MAC ID check messages.
    void drain()
    {
        while (const auto e = dn.events().take()) {
            if (const auto* t = std::get_if<murvane::StateChanged>(&*e))
                texts.push_back(t->text);
            else if (const auto* c = std::get_if<murvane::InputChanged>(&*e))
                ++static_cast<Slave*>(dn.slaves().FindByMAC(c->mac))->changes;
            else if (const auto* d = std::get_if<murvane::DuplicateMacIdMessage>(&*e))
                duplicateMacs.push_back(d->mac);
        }
    }
    DeviceNetSlave& addSim(DeviceNetSlaveOptions o)
    {
        sims.push_back(std::make_unique<DeviceNetSlave>(o));
        bus.attach(*sims.back());
        return *sims.back();
    }
    // Hands the converter's waiting bytes to the master, as data-available events would.
    void deliver()
    {
        std::uint8_t buf[256];
        for (std::size_t n; (n = converter.takeOutput(now, buf)) > 0;)
            for (std::span<const std::uint8_t> read(buf, n); !read.empty();)
                read = read.subspan(link.onRead(read).consumed);
        drain();
    }
    void runUntil(Millis end)
    {
        for (int guard = 0; guard < 1000000; ++guard) {
            deliver();
            const auto d = dn.nextDeadline();
            if (!d || *d > end)
                break;
            now = *d;
            dn.onTime(now);
            drain();
        }
        now = end;
        deliver();
    }
    bool said(const std::string& t) const { return std::find(texts.begin(), texts.end(), t) != texts.end(); }
};

DeviceNetSlaveOptions sizes(std::uint8_t mac, std::uint8_t produced, std::uint8_t consumed)
{
    DeviceNetSlaveOptions o;
    o.macId = mac;
    o.producedSize = produced;
    o.consumedSize = consumed;
    return o;
}

}  // namespace

TEST(DeviceNetMasterOnBus, OpenThenTwentyBytesOutTwelveIn)
{
    Rig r;
    DeviceNetSlave& sim = r.addSim(sizes(5, 12, 20));
    Slave s(5);
    r.initialize();
    r.dn.AddSlave(s);
    r.runUntil(400ms);
    ASSERT_EQ(s.SlaveState, DnSlaveState::Open);
    EXPECT_EQ(s.ConsumedSize, 20);
    EXPECT_EQ(s.ProducedSize, 12);
    EXPECT_TRUE(sim.pollEstablished());
    EXPECT_EQ(sim.expectedPacketRate(2), 0xFF02);
    // The sequence on the bus, request and answer in turn.
    const std::vector<std::uint16_t> ids{0x42E, 0x42B, 0x42C, 0x42B, 0x42C, 0x42B, 0x42C, 0x42B, 0x42C, 0x42B};
    ASSERT_GE(r.onBus.size(), ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(r.onBus[i].ID, ids[i]) << i;

    for (std::size_t i = 0; i < 20; ++i)
        s.OutputData[i] = static_cast<std::uint8_t>(0x80 + i);
    r.onBus.clear();
    r.runUntil(r.now + 400ms);
    // Three fragments out, two back.
    ASSERT_EQ(r.onBus.size(), 5u);
    EXPECT_EQ(r.onBus[0].Data[0], 0x00);
    EXPECT_EQ(r.onBus[1].Data[0], 0x41);
    EXPECT_EQ(r.onBus[2].Data[0], 0x82);
    EXPECT_EQ(r.onBus[2].Len, 7);
    EXPECT_EQ(r.onBus[3].ID, 0x3C5);
    for (std::size_t i = 0; i < 20; ++i)
        ASSERT_EQ(sim.outputs()[i], 0x80 + i) << i;
    // The slave echoes its outputs: the first 12 come back as inputs, once.
    for (std::size_t i = 0; i < 12; ++i)
        ASSERT_EQ(s.InputData[i], 0x80 + i) << i;
    EXPECT_EQ(s.changes, 1);
    // Unchanged outputs keep going out (never an idle poll of length 0); inputs unchanged: no event.
    r.runUntil(r.now + 2000ms);
    EXPECT_EQ(sim.stats().idlePolls, 0u);
    EXPECT_GE(sim.stats().polls, 3u);
    EXPECT_EQ(s.changes, 1);
    EXPECT_EQ(r.link.stats().corruptedReads, 0u);
}

TEST(DeviceNetMasterOnBus, SilenceGivesTimeoutsAndTheSlaveComesBack)
{
    Rig r;
    DeviceNetSlave& sim = r.addSim(sizes(5, 4, 4));
    Slave s(5);
    r.initialize();
    r.dn.AddSlave(s);
    r.runUntil(400ms);
    ASSERT_EQ(s.SlaveState, DnSlaveState::Open);

    sim.setMode(DeviceNetSlaveMode::Silent);
    r.runUntil(r.now + 1500ms);
    EXPECT_TRUE(r.said("TIMEOUT on Slave 5"));
    EXPECT_EQ(s.SlaveState, DnSlaveState::Idle);
    EXPECT_GE(s.TimeoutCount, 1);

    // Answering again: still allocated from before, it says so; the master goes on and opens it.
    sim.setMode(DeviceNetSlaveMode::Answering);
    r.runUntil(r.now + 2000ms);
    EXPECT_TRUE(r.said("Allocate failed on Slave 5: Error already in requested mode/state, additional code 255"));
    EXPECT_EQ(s.SlaveState == DnSlaveState::Open || s.SlaveState == DnSlaveState::PollPending, true);
    EXPECT_EQ(s.TimeoutCount, 0);
}

TEST(DeviceNetMasterOnBus, AllocateOnlyEndsNotExisting)
{
    Rig r;
    DeviceNetSlave& sim = r.addSim(sizes(5, 4, 4));
    sim.setMode(DeviceNetSlaveMode::AllocateOnly);
    Slave s(5);
    r.initialize();
    r.dn.AddSlave(s);
    r.runUntil(2000ms);
    EXPECT_EQ(s.SlaveState, DnSlaveState::NotExisting);
    EXPECT_TRUE(r.said("TIMEOUT on Slave 5"));
    EXPECT_TRUE(r.said("Ignore not existing Slave 5 for polling"));
}

TEST(DeviceNetMasterOnBus, SeveralSlavesAStrictOneAndDuplicateMacChecks)
{
    Rig r;
    DeviceNetSlave& a = r.addSim(sizes(5, 2, 2));
    DeviceNetSlaveOptions strict = sizes(9, 10, 3);
    strict.strictRequestLength = true;  // refuses the 7-byte Get: asked again in 5 bytes
    DeviceNetSlave& b = r.addSim(strict);
    Slave s5(5), s9(9);
    const std::vector<int>& dup = r.duplicateMacs;
    r.initialize();
    r.dn.AddSlave(s5);
    r.dn.AddSlave(s9);
    r.runUntil(3000ms);
    EXPECT_EQ(s5.ProducedSize, 2);
    EXPECT_EQ(s9.ProducedSize, 10);
    EXPECT_EQ(s9.ConsumedSize, 3);
    s5.OutputData[0] = 0x55;
    s9.OutputData[2] = 0x99;
    r.runUntil(r.now + 3000ms);
    EXPECT_EQ(a.outputs()[0], 0x55);
    EXPECT_EQ(b.outputs()[2], 0x99);
    EXPECT_EQ(s5.InputData[0], 0x55);
    EXPECT_EQ(s9.InputData[2], 0x99);

    b.sendDuplicateMacCheck(r.bus, r.now);
    r.deliver();
    EXPECT_EQ(dup, std::vector<int>{9});
    EXPECT_EQ(s9.DupMacCount, 1);
}
