// The DeviceNet master engine polling a simulated slave through the converter's serial
// side, cycle after cycle: CPU per master cycle with 8-byte and with 250-byte
// fragmented I/O (outputs changed every cycle, echoed back as inputs), and the
// master's own allocations over 10 000 cycles once the slave is open (the simulated
// bus and converter queue frames in deques; their allocations are left out).
#include <benchmark/benchmark.h>


#include "bench/common/allocation_count.h"
#include "canlink/core/can_link.h"
#include "canlink/core/converter_frame.h"
#include "devicenet/core/devicenet_master.h"
#include "sim/can/core/converter_station.h"
#include "sim/can/core/devicenet_slave.h"


namespace {

using namespace std::chrono_literals;
using murvane::Millis;

struct Rig : canlink::CanFrameSink {
    cansim::CanBus bus;
    cansim::ConverterStation converter{bus, {}};
    cansim::DeviceNetSlave sim;
    Millis now{0};
    murvane::TRS_DeviceNet dn{*this};
    canlink::CanLink link{[](std::span<const std::uint8_t>) {}};  // its receive side
    murvane::TDeviceNetSlave slave;
    std::uint8_t buf[256];
    std::size_t simAllocations = 0;  // made by the simulator's side while the master wrote

    explicit Rig(std::uint8_t size) : sim({5, size, size})
    {
        bus.attach(converter);
        bus.attach(sim);
        dn.setComNumber(1);
        dn.setMonitoring(true);  // the window watches every frame
        link.setOnReceive([this](const murvane::TCANMessage& m) { dn.FrameReceived(m, now); });
        slave.MACID = 5;
        slave.OpenRequest = true;
        slave.PollEnabled = true;
        if (dn.Initialize(now))
            dn.portOpened({}, now);
        dn.AddSlave(slave);
    }
    bool sendCan(const murvane::TCANMessage& m) override
    {
        const std::uint64_t before = bb::bench::Allocations();
        converter.onHostBytes(canlink::encodeConverterFrame(m).span(), now);
        simAllocations += bb::bench::Allocations() - before;
        return true;
    }
    // One master cycle: the next deadline fires, the answers come back.
    void cycle()
    {
        now = *dn.nextDeadline();
        slave.OutputData[0] = static_cast<std::uint8_t>(slave.OutputData[0] + 1);
        dn.onTime(now);
        for (std::size_t n; (n = converter.takeOutput(now, buf)) > 0;)
            for (std::span<const std::uint8_t> read(buf, n); !read.empty();)
                read = read.subspan(link.onRead(read).consumed);
        while (const auto e = dn.events().take())
            benchmark::DoNotOptimize(&*e);
    }
};

void BM_MasterCycle(benchmark::State& state)
{
    Rig rig(static_cast<std::uint8_t>(state.range(0)));
    for (int i = 0; i < 20; ++i)
        rig.cycle();
    if (rig.slave.SlaveState != murvane::DnSlaveState::Open) {
        state.SkipWithError("slave did not open");
        return;
    }
    // The master's own allocations: everything in a cycle but the simulator's side.
    const std::uint64_t before = bb::bench::Allocations();
    rig.simAllocations = 0;
    for (int i = 0; i < 10000; ++i)
        rig.cycle();
    state.counters["master allocs/10000 cycles"] = static_cast<double>(bb::bench::Allocations() - before - rig.simAllocations);
    for (auto _ : state)
        rig.cycle();
    if (rig.slave.SlaveState != murvane::DnSlaveState::Open || rig.link.stats().droppedBytes != 0)
        state.SkipWithError("exchange broke down");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MasterCycle)->Arg(8)->Arg(250);

}  // namespace

BENCHMARK_MAIN();
