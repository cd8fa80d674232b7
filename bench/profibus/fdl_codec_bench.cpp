// The FDL telegram codec: telegrams encoded and read per second, and proof that
// neither allocates per telegram (every operator new in the process is counted).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/common/allocation_count.h"
#include "profibus/core/dp_services.h"
#include "profibus/core/fdl_telegram.h"


namespace {

using namespace tolvik;

// A data exchange cycle's worth of telegrams of every kind: request and answer with
// `io` bytes each way, a diagnosis request and answer, a short acknowledgement.
std::vector<fdl::Telegram> cycle(std::size_t io)
{
    std::vector<std::uint8_t> bytes(io);
    for (std::size_t i = 0; i < io; ++i)
        bytes[i] = std::uint8_t(i * 7);
    const std::uint8_t diag[] = {0x00, 0x0C, 0x00, 0x00, 0x20, 0x79};
    return {
        dp::DataExchangeRequest(1, 0, 0x7D, bytes),
        fdl::MakeTelegram(0, 1, fdl::fc::kDataLow, bytes),
        dp::SlaveDiagRequest(1, 0, 0x5D),
        fdl::MakeSapTelegram(0, 1, fdl::fc::kDataLow, 62, 60, diag),
        fdl::MakeShortAck(),
    };
}

void BM_Encode(benchmark::State& state)
{
    const auto telegrams = cycle(std::size_t(state.range(0)));
    std::uint64_t before = bb::bench::Allocations();
    std::size_t bytes = 0;
    for (int i = 0; i < 200; ++i)
        for (const auto& t : telegrams)
            bytes += fdl::Encode(t).size;
    state.counters["allocs/1000 telegrams"] = double(bb::bench::Allocations() - before);
    benchmark::DoNotOptimize(bytes);
    for (auto _ : state) {
        for (const auto& t : telegrams) {
            const fdl::Frame f = fdl::Encode(t);
            benchmark::DoNotOptimize(f);
        }
    }
    state.SetItemsProcessed(std::int64_t(state.iterations() * telegrams.size()));
}
BENCHMARK(BM_Encode)->Arg(8)->Arg(32)->Arg(244);

// The byte stream of 1000 telegrams read in 64-byte chunks, as a serial port hands them over.
void BM_ReadStream(benchmark::State& state)
{
    const auto telegrams = cycle(std::size_t(state.range(0)));
    std::vector<std::uint8_t> stream;
    constexpr std::size_t kTelegrams = 1000;
    for (std::size_t i = 0; i < kTelegrams; ++i) {
        const fdl::Frame f = fdl::Encode(telegrams[i % telegrams.size()]);
        stream.insert(stream.end(), f.span().begin(), f.span().end());
    }
    fdl::StreamReader reader;
    std::size_t read = 0;
    const auto pass = [&] {
        for (std::size_t at = 0; at < stream.size(); at += 64)
            reader.feed(bb::ByteSpan(stream).subspan(at, std::min<std::size_t>(64, stream.size() - at)),
                        [&](const fdl::Telegram& t) {
                            benchmark::DoNotOptimize(t);
                            ++read;
                        });
    };
    const std::uint64_t before = bb::bench::Allocations();
    pass();
    state.counters["allocs/1000 telegrams"] = double(bb::bench::Allocations() - before);
    if (read != kTelegrams)
        state.SkipWithError("telegrams lost");
    for (auto _ : state)
        pass();
    state.SetItemsProcessed(std::int64_t(state.iterations() * kTelegrams));
    state.SetBytesProcessed(std::int64_t(state.iterations() * stream.size()));
}
BENCHMARK(BM_ReadStream)->Arg(8)->Arg(32)->Arg(244);

}  // namespace

BENCHMARK_MAIN();
