// The outside load benchmarks: a tool runs as the operator runs it, a program of its
// own on a private X server (Xvfb 1280x1024x24, no window manager, fresh settings,
// its default window size and page), while the benchmark process plays the peer.
//  - CPU: utime + stime of the whole child process (every thread) from /proc, from
//    just before the first byte until the child has been idle for a second.
//  - UI latency, in a run of its own (each look wakes the tool): _NET_WM_PING round
//    trips from an X client of the benchmark; the tool answers them on its UI thread,
//    behind whatever that thread is busy with.
//  - No byte lost: the child is started with BUSBENCH_RECEIVE_TALLY=FILE and writes
//    the bytes its session received to FILE when its window is asked to close; they must match the bytes sent.
// Quick mode (BUSBENCH_BENCH_QUICK=1): paced loads run half a second, counted loads a tenth.
// Plain POSIX and Xlib, no Qt: nothing of the tool's toolkit runs in the measuring process.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/paced_write.h"

namespace outside {

bool quickMode();
// Seconds a paced load runs: its full time, or half a second in quick mode.
double loadSeconds(double full);
// The folder of the built programs.
std::string binDir();

// A private X server (Xvfb, 1280x1024x24, no TCP), started on first use and shared by
// the runs of one benchmark program.
class XServer {
public:
    static XServer& instance();
    ~XServer();
    const std::string& display() const { return m_display; }
    bool ok() const { return !m_display.empty(); }

private:
    XServer();
    pid_t m_pid = -1;
    std::string m_display;
};

// The tool as a child process: fresh settings (XDG_CONFIG_HOME in a temporary folder),
// the X server's display, the receive tally switched on.
class Child {
public:
    Child(const std::string& program, const std::vector<std::string>& args);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }
    // CPU seconds of the whole process so far (utime + stime), -1 once it is gone.
    double cpuSeconds() const;
    // Until a top-level window of the tool is mapped; its X id, 0 on time-out.
    unsigned long waitForWindow(int timeoutMs);
    // Until the process spent at most `slack` CPU seconds in the last `quiet` seconds.
    // Returns the CPU seconds when that quiet stretch began (the figure of a load), or
    // nullopt on time-out.
    std::optional<double> waitIdle(double quiet, double slack, int timeoutMs);
    // Asks the window to close as a window manager does, reads the tally it writes then
    // ({bytes, entries}, nullopt without one) and ends the program.
    std::optional<std::pair<long long, long long>> closeAndReadTally(int timeoutMs);

private:
    pid_t m_pid = -1;
    std::string m_dir;
    std::string m_tally;
    unsigned long m_window = 0;
};

// _NET_WM_PING round trips to one window, every `periodMs`, from a thread with its own
// X connection. A ping still unanswered when the next is due is counted when its
// answer comes (the round trip then holds the whole wait).
class PingProbe {
public:
    PingProbe(const std::string& display, unsigned long window, int periodMs = 10);
    ~PingProbe();
    void stop();
    double percentileMs(double p);
    int samples() const { return static_cast<int>(m_roundTripsUs.size()); }
    int unanswered() const { return m_unanswered; }

private:
    void run(const std::string& display, unsigned long window, int periodMs);
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::vector<std::int64_t> m_roundTripsUs;
    int m_unanswered = 0;
};

// `piece` bytes every `period` seconds (bench/common/paced_write.h).
using bench::pacedWrite;
// Writes `total` bytes in sends of `piece` bytes as fast as `write` takes them.
long long blast(const std::function<long(const char*, std::size_t)>& write, long long total, std::size_t piece);

}  // namespace outside
