// What the window benchmarks measure around a load, shared by the Sarvik, Vanmir and
// Murvane programs:
//  - CPU seconds of the process (every thread but the peer's, which reports its own
//    CPU so it can be taken off),
//  - the UI event-loop latency: a probe thread posts a call to the UI thread every
//    10 ms (the flood benchmarks: every 1 ms), stamped when posted; the wait until the
//    UI thread runs it is what an operator's click would wait behind the traffic. Each
//    post wakes the UI thread, which costs CPU there that no tool spends on its own: the
//    load programs measure CPU in a run without the probe and latency in one with it,
//  - quick mode: BUSBENCH_BENCH_QUICK=1 shortens every paced load to half a second
//    and every counted load to a tenth, cheap enough for ./test.sh.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "bench/common/paced_write.h"

namespace benchload {

inline bool quickMode()
{
    return qEnvironmentVariableIntValue("BUSBENCH_BENCH_QUICK") != 0;
}

// Seconds a paced load runs: its full time, or half a second in quick mode.
inline double loadSeconds(double full)
{
    return quickMode() ? 0.5 : full;
}

inline double cpuSeconds(int who)
{
    rusage u{};
    ::getrusage(who, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

inline double peakRssMiB()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// Runs the event loop (blocking between events, as the program's does) until pred
// holds or the time is up; pred is looked at every checkMs (each look wakes the UI
// thread: a load whose CPU is measured looks seldom, or the looks show in the figure).
inline void runUntil(const std::function<bool()>& pred, int timeoutMs, int checkMs = 20)
{
    if (pred())
        return;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (pred())
            loop.quit();
    });
    check.start(checkMs);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop for a while, doing whatever the window still has to do.
inline void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

class LatencyProbe {
public:
    static constexpr int kPeriodMs = 10;

    // periodMs: how often a call is posted (the flood benchmarks look every 1 ms).
    explicit LatencyProbe(int periodMs = kPeriodMs) : m_periodMs(periodMs)
    {
        m_clock.start();
        m_thread = std::thread([this] {
            while (!m_stop) {
                const qint64 posted = m_clock.nsecsElapsed();
                QMetaObject::invokeMethod(&m_target, [this, posted] {
                    m_lateUs.push_back((m_clock.nsecsElapsed() - posted) / 1000);
                }, Qt::QueuedConnection);
                std::this_thread::sleep_for(std::chrono::milliseconds(m_periodMs));
            }
            m_cpu = benchload::cpuSeconds(RUSAGE_THREAD);
        });
    }
    ~LatencyProbe() { stop(); }
    // Stops posting and runs the calls still queued.
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        QCoreApplication::processEvents();
    }
    // The probe thread's own CPU, to take off the process's.
    double cpuSeconds() const { return m_cpu; }
    double percentileUs(double p)
    {
        if (m_lateUs.empty())
            return 0;
        std::sort(m_lateUs.begin(), m_lateUs.end());
        return static_cast<double>(m_lateUs[static_cast<std::size_t>(p * static_cast<double>(m_lateUs.size() - 1))]);
    }
    double percentileMs(double p) { return percentileUs(p) / 1000.0; }
    int countOver(qint64 us) const
    {
        return static_cast<int>(std::count_if(m_lateUs.begin(), m_lateUs.end(), [us](qint64 v) { return v > us; }));
    }
    int samples() const { return static_cast<int>(m_lateUs.size()); }

private:
    int m_periodMs;
    QObject m_target;  // lives in the UI thread
    QElapsedTimer m_clock;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::vector<qint64> m_lateUs;  // touched by the UI thread only
    double m_cpu = 0;
};

// A peer thread that runs a load and reports its own CPU when done.
class Peer {
public:
    explicit Peer(std::function<void()> body)
    {
        m_thread = std::thread([this, body = std::move(body)] {
            body();
            m_cpu = benchload::cpuSeconds(RUSAGE_THREAD);
            m_done = true;
        });
    }
    ~Peer() { join(); }
    bool done() const { return m_done; }
    void join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    double cpuSeconds() const { return m_cpu; }

private:
    std::thread m_thread;
    std::atomic<bool> m_done{false};
    double m_cpu = 0;
};

// One load's CPU and, with the probe, its UI latency, from construction to
// report(): the counters every window load gives. The probe's own thread and the
// peer's are taken off the process's CPU; the probe's wake-ups of the UI thread are
// not, which is why CPU figures come from runs without it.
class LoadMeasure {
public:
    explicit LoadMeasure(bool withProbe) : m_cpuBefore(cpuSeconds(RUSAGE_SELF))
    {
        if (withProbe)
            m_probe.emplace();
    }
    // Writes cpu_s and, with the probe, lat_p50_ms and lat_p99_ms.
    void report(benchmark::State& state, const Peer& peer)
    {
        double probeCpu = 0;
        if (m_probe) {
            m_probe->stop();
            probeCpu = m_probe->cpuSeconds();
        }
        state.counters["cpu_s"] = cpuSeconds(RUSAGE_SELF) - m_cpuBefore - peer.cpuSeconds() - probeCpu;
        if (m_probe) {
            state.counters["lat_p50_ms"] = m_probe->percentileMs(0.50);
            state.counters["lat_p99_ms"] = m_probe->percentileMs(0.99);
        }
    }

private:
    double m_cpuBefore;
    std::optional<LatencyProbe> m_probe;
};

// Writes `rate` bytes per second in pieces of `piece` bytes, spaced evenly, for
// `seconds`, through write(fd) (blocking until each piece is out). Returns the bytes written.
inline long long pacedWrite(const std::function<long(const char*, std::size_t)>& write, long long rate,
                            std::size_t piece, double seconds)
{
    return bench::pacedWrite(write, piece, static_cast<double>(piece) / static_cast<double>(rate), seconds);
}

}  // namespace benchload
