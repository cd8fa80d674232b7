// The GSD reader on large files: the module list and one module's configuration,
// in bytes of file per second. Two kinds of text: lines reading "Module" with no
// quote anywhere behind them (the scan once went back to the end of the text for
// each of them), and a real-looking file of many module entries. The time per byte
// staying flat from 64 KiB to 7 MiB shows the reading is linear.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "profibus/core/gsd_reader.h"

namespace {

using namespace tolvik;

std::string bareModuleLines(std::size_t bytes)
{
    std::string text;
    while (text.size() < bytes)
        text += "Module\r\n";
    return text;
}

// Module entries as a modular slave's GSD file has them, the last named "last".
std::string moduleEntries(std::size_t bytes)
{
    std::string text = "#Profibus_DP\r\nGSD_Revision = 3\r\nMax_Module = 1\r\n";
    for (int i = 0; text.size() < bytes; ++i)
        text += "Module = \"" + std::to_string(i) + " Byte In, 8 Byte Out\" 0xC0 0x07 0x07\r\nEndModule\r\n";
    text += "Module = \"last\" 0x13 0x23\r\nEndModule\r\n";
    return text;
}

void run(benchmark::State& state, const std::string& text, const char* module)
{
    const std::vector<std::string> lines = SplitGsdLines(text);
    std::size_t modules = 0;
    for (auto _ : state) {
        const GsdModuleScan scan = ScanGsdModules(lines);
        const GsdConfig config = ReadGsdConfig(lines, module);
        benchmark::DoNotOptimize(config.cfg.data());
        modules = scan.names.size();
        state.counters["scanned_per_byte"] = double(scan.charactersScanned) / double(text.size());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
    state.counters["modules"] = double(modules);
}

void BM_GsdBareModuleLines(benchmark::State& state)
{
    run(state, bareModuleLines(std::size_t(state.range(0))), "none");
}

void BM_GsdModuleEntries(benchmark::State& state)
{
    run(state, moduleEntries(std::size_t(state.range(0))), "last");
}

}  // namespace

BENCHMARK(BM_GsdBareModuleLines)->Arg(64 << 10)->Arg(1 << 20)->Arg(7 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GsdModuleEntries)->Arg(64 << 10)->Arg(1 << 20)->Arg(7 << 20)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
