// Holvast core figures: parsing a DCP Identify response into a device-table row,
// building the RT output frame, and one whole cycle of the controller engine (input
// frame in, the output deadline, output frame out). Allocations are counted by replacing
// the global operator new; the cycle benchmarks report them per iteration (0 wanted).
#include <benchmark/benchmark.h>


#include "bench/common/allocation_count.h"
#include "profinet/core/controller_engine.h"


namespace {

using namespace holvast;

const Mac kOwn{0x02, 0, 0, 0, 0, 1};
const Mac kDevice{0x02, 0, 0, 0x0A, 0x0B, 0x0C};

bb::Bytes IdentifyResponse()
{
    bb::Bytes r = {5, 1, 0, 0, 0, 1, 0, 0, 0, 0};
    const auto add = [&](std::initializer_list<std::uint8_t> b) { r.insert(r.end(), b); };
    add({2, 1, 0, 12, 0, 0, 'N', 'E', 'X', 'I', 'L', 'U', 'S', '-', 'P', 'N'});
    add({2, 2, 0, 12, 0, 0, 'n', 'e', 'x', 'i', 'l', 'u', 's', '-', 'p', 'n'});
    add({2, 3, 0, 6, 0, 0, 0, 0x2A, 1, 1});
    add({2, 4, 0, 4, 0, 0, 1, 0});
    add({1, 2, 0, 14, 0, 1, 172, 16, 48, 233, 255, 255, 255, 0, 172, 16, 48, 1});
    r[9] = std::uint8_t(r.size() - 10);
    return r;
}

void BM_ParseIdentifyIntoTable(benchmark::State& state)
{
    const bb::Bytes r = IdentifyResponse();
    DeviceRow row;
    for (auto _ : state) {
        ParseNotes n = ParseIdentifyIntoTable(r, row);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(row);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * r.size()));
}
BENCHMARK(BM_ParseIdentifyIntoTable);

void BM_BuildOutputFrame(benchmark::State& state)
{
    FrameBuffer f;
    const bb::Bytes data(std::size_t(state.range(0)), 0x5A);
    std::uint16_t counter = 0;
    const std::uint64_t before = bb::bench::Allocations();
    for (auto _ : state) {
        counter = std::uint16_t(counter + 4096);
        BuildOutputFrame(f, kDevice, kOwn, 0xC001, data, counter);
        benchmark::DoNotOptimize(f.bytes.data());
    }
    state.counters["allocs_per_frame"] =
        benchmark::Counter(double(bb::bench::Allocations() - before) / double(state.iterations()));
}
BENCHMARK(BM_BuildOutputFrame)->Arg(8)->Arg(37)->Arg(512);

struct NullPort : ControllerPort {
    bool sendFrame(bb::ByteSpan f) override
    {
        benchmark::DoNotOptimize(f.data());
        return true;
    }
    std::optional<std::string> openRpcSockets() override { return std::nullopt; }
    bool bindClientSocket() override { return true; }
    bool sendDatagram(RpcSocket, bb::ByteSpan, std::uint32_t, std::uint16_t) override { return true; }
    void closeRpcSockets() override {}
};

// One output period (one output frame) and one unchanged input frame: a steady
// cycle of a running connection.
void BM_ControllerCycle(benchmark::State& state)
{
    NullPort port;
    ControllerEngine e(port);
    ControllerSettings s;
    s.inputLength = s.outputLength = std::uint16_t(state.range(0));
    e.setSettings(s);
    e.setOwnMac(kOwn);
    e.selectDevice(kDevice);
    e.startConnection(bb::Millis(0));
    bb::Bytes input(kOwn.begin(), kOwn.end());
    input.insert(input.end(), kDevice.begin(), kDevice.end());
    input.insert(input.end(), {0x88, 0x92, 0xC0, 0x80});
    input.resize(input.size() + std::size_t(state.range(0)) + 8, 0x80);
    e.onFrame(input, bb::Millis(0));
    while (e.takeEvent()) {
    }
    const std::uint64_t before = bb::bench::Allocations();
    bb::Millis now{0};
    for (auto _ : state) {
        e.onTime(now += bb::Millis(120));
        e.onFrame(input, now);
    }
    state.counters["allocs_per_cycle"] =
        benchmark::Counter(double(bb::bench::Allocations() - before) / double(state.iterations()));
}
BENCHMARK(BM_ControllerCycle)->Arg(8)->Arg(512);

}  // namespace

BENCHMARK_MAIN();
