// How far the intervals of a cyclic sender stray from its period: from the time
// stamps of its frames (nanoseconds), the deviation of each interval from the
// period as mean, 99th percentile and maximum, in microseconds, as benchmark
// counters.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace bb::bench {

inline void CountPeriodDeviation(benchmark::State& state, const std::vector<std::int64_t>& stampsNs, double periodUs)
{
    std::vector<double> dev;
    for (std::size_t i = 1; i < stampsNs.size(); ++i)
        dev.push_back(std::abs(double(stampsNs[i] - stampsNs[i - 1]) / 1000.0 - periodUs));
    if (dev.empty())
        return;
    std::sort(dev.begin(), dev.end());
    double sum = 0;
    for (double d : dev)
        sum += d;
    state.counters["intervals"] = double(dev.size());
    state.counters["mean_dev_us"] = sum / double(dev.size());
    state.counters["p99_dev_us"] = dev[std::size_t(std::ceil(0.99 * double(dev.size()))) - 1];
    state.counters["max_dev_us"] = dev.back();
}

}  // namespace bb::bench
