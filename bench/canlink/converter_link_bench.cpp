// The converter link's encoder and receive parser: frames per second, and proof that
// neither allocates per frame (every operator new in the process is counted).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/common/allocation_count.h"
#include "canlink/core/converter_frame.h"
#include "canlink/core/converter_parser.h"


namespace {

using canlink::TCANMessage;

TCANMessage frameNo(std::size_t i)
{
    TCANMessage m;
    m.ID = static_cast<std::uint16_t>(0x180 + (i % 0x600));
    m.Len = static_cast<std::uint8_t>(i % 9);
    for (std::uint8_t k = 0; k < m.Len; ++k)
        m.Data[k] = static_cast<std::uint8_t>(i + k);
    return m;
}

void BM_EncodeFrame(benchmark::State& state)
{
    const TCANMessage m = frameNo(8);
    // One untimed pass of 1000 frames with the allocation counter watching.
    const std::uint64_t before = bb::bench::Allocations();
    for (int i = 0; i < 1000; ++i) {
        auto f = canlink::encodeConverterFrame(frameNo(static_cast<std::size_t>(i)));
        benchmark::DoNotOptimize(f);
    }
    state.counters["allocs/1000 frames"] = static_cast<double>(bb::bench::Allocations() - before);
    for (auto _ : state) {
        auto f = canlink::encodeConverterFrame(m);
        benchmark::DoNotOptimize(f);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EncodeFrame);

// A stream of frames of every length, read in the link's 100-byte steps.
void BM_ParseStream(benchmark::State& state)
{
    std::vector<std::uint8_t> stream;
    constexpr std::size_t kFrames = 1000;
    for (std::size_t i = 0; i < kFrames; ++i) {
        const auto f = canlink::encodeConverterFrame(frameNo(i));
        stream.insert(stream.end(), f.span().begin(), f.span().end());
    }
    std::size_t frames = 0;
    canlink::ConverterParser parser([&](const TCANMessage& m) {
        benchmark::DoNotOptimize(m);
        ++frames;
    });
    const auto pass = [&] {
        for (std::size_t at = 0; at < stream.size();)
            at += parser.onRead(std::span(stream).subspan(at)).consumed;
    };
    // One untimed pass with the allocation counter watching.
    const std::uint64_t before = bb::bench::Allocations();
    pass();
    state.counters["allocs/1000 frames"] = static_cast<double>(bb::bench::Allocations() - before);
    frames = 0;
    for (auto _ : state)
        pass();
    if (frames != kFrames * state.iterations())
        state.SkipWithError("frames lost");
    state.SetItemsProcessed(static_cast<std::int64_t>(frames));
    state.SetBytesProcessed(static_cast<std::int64_t>(stream.size() * state.iterations()));
}
BENCHMARK(BM_ParseStream);

}  // namespace

BENCHMARK_MAIN();
