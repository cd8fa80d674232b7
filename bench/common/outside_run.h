// One outside load run as a Google Benchmark iteration: start the tool (outside_load.h),
// wait for its window and for it to settle, play the load, wait until the tool has been
// idle for a second, close it and read its tally. Counters:
//   cpu_s            the tool's CPU from the first byte until idle (runs without the probe)
//   lat_p50_ms, lat_p99_ms, pings   _NET_WM_PING round trips (runs with the probe)
//   bytes_sent, bytes_accounted, entries   what went out and what the tool's session took in
//   loadavg          the machine's one-minute load average at the end of the run
// A byte lost, a window that never came or a tool that did not settle fails the run.
#pragma once

#include "bench/common/outside_load.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <unistd.h>

namespace outside {

struct Load {
    std::string program;             // file name in the build's bin folder
    std::vector<std::string> args;   // its command line
    // Once the window is up: waits until the tool can take the load (port open,
    // connection accepted); false fails the run.
    std::function<bool(Child&)> prepare;
    // Plays the load from this process; returns the bytes sent.
    std::function<long long()> play;
    std::function<void()> finish;    // after the load, before idle is awaited (closing a socket)
    // A tool that keeps a bus cycle going never falls idle: its CPU is taken over the
    // load's own time (play's), after a settling time of `settleMs` from its window.
    bool steady = false;
    int settleMs = 2000;
    // Whether the tool writes a tally (BUSBENCH_RECEIVE_TALLY) to count the bytes by.
    bool tallied = true;
};

inline void run(benchmark::State& state, const Load& load, bool withProbe)
{
    for (auto _ : state) {
        // A run that hangs (an X server that stops answering) ends the program rather
        // than the suite that runs it; the children die with it.
        struct Watchdog {
            Watchdog() { ::alarm(300); }
            ~Watchdog() { ::alarm(0); }
        } watchdog;
        Child child(binDir() + "/" + load.program, load.args);
        if (!child.started()) {
            state.SkipWithError("the tool did not start (no X server?)");
            return;
        }
        const unsigned long window = child.waitForWindow(20000);
        if (!window) {
            state.SkipWithError("no window");
            return;
        }
        if (load.prepare && !load.prepare(child)) {
            state.SkipWithError("the tool did not take the load's connection");
            return;
        }
        if (load.steady)
            std::this_thread::sleep_for(std::chrono::milliseconds(load.settleMs));
        else if (!child.waitIdle(0.5, 0.01, 20000)) {
            state.SkipWithError("the tool did not settle before the load");
            return;
        }
        const double cpuBefore = child.cpuSeconds();
        std::optional<PingProbe> probe;
        if (withProbe)
            probe.emplace(XServer::instance().display(), window);
        const long long sent = load.play();
        if (load.finish)
            load.finish();
        const std::optional<double> cpuAtIdle =
            load.steady ? std::optional<double>(child.cpuSeconds()) : child.waitIdle(1.0, withProbe ? 0.03 : 0.01, 120000);
        if (probe)
            probe->stop();
        if (!cpuAtIdle) {
            state.SkipWithError("the tool did not become idle after the load");
            return;
        }
        const auto tally = child.closeAndReadTally(load.tallied ? 15000 : 3000);
        double load1 = 0;
        ::getloadavg(&load1, 1);
        state.counters["cpu_s"] = *cpuAtIdle - cpuBefore;
        state.counters["bytes_sent"] = static_cast<double>(sent);
        if (load.tallied) {
            state.counters["bytes_accounted"] = tally ? static_cast<double>(tally->first) : -1;
            state.counters["entries"] = tally ? static_cast<double>(tally->second) : -1;
        }
        state.counters["loadavg"] = load1;
        if (probe) {
            state.counters["lat_p50_ms"] = probe->percentileMs(0.50);
            state.counters["lat_p99_ms"] = probe->percentileMs(0.99);
            state.counters["pings"] = probe->samples();
        }
        if (load.tallied && !tally)
            state.SkipWithError("the tool left no tally");
        else if (load.tallied && tally->first != sent)
            state.SkipWithError("bytes were lost");
        else if (probe && probe->unanswered() > 0)
            state.SkipWithError("pings were left unanswered");
    }
}

}  // namespace outside
