// The DeviceNet analyzer: frames described per second over a mix of every message
// kind the master sees, and proof that describing into a FixedText allocates nothing
// (every operator new in the process is counted).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/common/allocation_count.h"
#include "devicenet/core/message_analyzer.h"


namespace {

using canlink::makeMessage;
using murvane::FixedText;
using murvane::TCANMessage;
using murvane::TDeviceNetMessageAnalyzer;

std::vector<TCANMessage> mix()
{
    return {
        makeMessage(0x42E, {0x00, 0x4B, 0x03, 0x01, 0x03, 0x00}),
        makeMessage(0x42B, {0x00, 0xCB, 0x00}),
        makeMessage(0x42C, {0x40, 0x10, 0x05, 0x01, 0x09, 0x02, 0xFF}),
        makeMessage(0x42C, {0x40, 0x0E, 0x05, 0x02, 0x07, 0x00, 0x00}),
        makeMessage(0x42C, {0x40, 0x94, 0x08, 0xFF}),
        makeMessage(0x42D, {0x00, 1, 2, 3, 4, 5, 6, 7}),
        makeMessage(0x3C5, {0x81, 1, 2, 3, 4, 5}),
        makeMessage(0x42F, {0x00, 0x01, 0x02, 0x03}),
        makeMessage(0x7C1, {0x00, 0x8E}),
        makeMessage(0x605, {0x01}),
    };
}

void BM_DescribeFrames(benchmark::State& state)
{
    const std::vector<TCANMessage> frames = mix();
    FixedText text;
    // One untimed pass of 1000 frames with the allocation counter watching.
    const std::uint64_t before = bb::bench::Allocations();
    for (int i = 0; i < 1000; ++i) {
        TDeviceNetMessageAnalyzer::Describe(frames[static_cast<std::size_t>(i) % frames.size()], text);
        benchmark::DoNotOptimize(text);
    }
    state.counters["allocs/1000 frames"] = static_cast<double>(bb::bench::Allocations() - before);
    std::size_t i = 0;
    for (auto _ : state) {
        TDeviceNetMessageAnalyzer::Describe(frames[i], text);
        benchmark::DoNotOptimize(text);
        if (++i == frames.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DescribeFrames);

}  // namespace

BENCHMARK_MAIN();
