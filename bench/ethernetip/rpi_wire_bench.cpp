// Gristel's RPI as the wire sees it: the real program (`gristel --headless`, a child
// process) holds a class 1 connection with gristel-sim (another child) at an RPI of
// 100 ms, and this process captures the output frames on the loopback interface with
// the kernel's time stamps (libpcap, nanoseconds). Counters: the deviation of each
// frame interval from the RPI (mean, p99, max, in microseconds) over 200 intervals.
// It runs in a network namespace of its own where it may (root), else on the
// machine's loopback; it needs the right to capture (root or CAP_NET_RAW).
#include <benchmark/benchmark.h>

#include <pcap/pcap.h>

#include <QCoreApplication>
#include <QProcess>

#include <chrono>
#include <cstdint>
#include <vector>

#include "bench/common/period_deviation.h"
#include "common/testing/private_network.h"
#include "common/testing/sim_process.h"

namespace {

constexpr int kRpiMs = 100;
constexpr std::size_t kIntervals = 200;

struct Capture {
    pcap_t* handle = nullptr;
    ~Capture()
    {
        if (handle)
            pcap_close(handle);
    }
};

// Opens the loopback capture for the scanner's output frames (UDP to port 2222 on
// the adapter's address); an empty text when it opened.
std::string openCapture(Capture& c)
{
    char err[PCAP_ERRBUF_SIZE] = {};
    c.handle = pcap_create("lo", err);
    if (!c.handle)
        return err;
    pcap_set_snaplen(c.handle, 128);
    pcap_set_timeout(c.handle, 50);
    pcap_set_immediate_mode(c.handle, 1);
    pcap_set_tstamp_precision(c.handle, PCAP_TSTAMP_PRECISION_NANO);
    if (pcap_activate(c.handle) < 0)
        return pcap_geterr(c.handle);
    bpf_program filter{};
    if (pcap_compile(c.handle, &filter, "udp and dst host 127.0.0.2 and dst port 2222", 1, PCAP_NETMASK_UNKNOWN) < 0)
        return pcap_geterr(c.handle);
    const int set = pcap_setfilter(c.handle, &filter);
    pcap_freecode(&filter);
    return set < 0 ? pcap_geterr(c.handle) : std::string{};
}

void BM_RpiFromTheWire(benchmark::State& state)
{
    Capture capture;
    if (const std::string err = openCapture(capture); !err.empty()) {
        state.SkipWithError(("no capture on lo: " + err).c_str());
        return;
    }
    bb::test::SimProcess sim(GRISTEL_SIM_PATH, {});
    if (!sim.waitForLine("listening;")) {
        state.SkipWithError("gristel-sim did not start");
        return;
    }
    const double forSeconds = double(kIntervals + 40) * kRpiMs / 1000.0;
    for (auto _ : state) {
        bb::test::SimProcess gristel(GRISTEL_PATH, {"--headless", "--device", "127.0.0.2", "--own", "127.0.0.1",
                                                    "--rpi", QString::number(kRpiMs), "--for",
                                                    QString::number(forSeconds)});
        std::vector<std::int64_t> stamps;  // ns
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10 + int(forSeconds));
        while (stamps.size() < kIntervals + 1 && std::chrono::steady_clock::now() < giveUp) {
            QCoreApplication::processEvents();  // the children's output
            pcap_pkthdr* header = nullptr;
            const u_char* data = nullptr;
            const int got = pcap_next_ex(capture.handle, &header, &data);
            if (got == 1)
                stamps.push_back(std::int64_t(header->ts.tv_sec) * 1'000'000'000 + header->ts.tv_usec);
            else if (got < 0)
                break;
        }
        gristel.process().kill();
        gristel.process().waitForFinished(3000);
        if (stamps.size() < kIntervals + 1) {
            state.SkipWithError("fewer output frames than asked (no connection?)");
            return;
        }
        bb::bench::CountPeriodDeviation(state, stamps, kRpiMs * 1000.0);
    }
}
BENCHMARK(BM_RpiFromTheWire)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv)
{
    bb::test::enterPrivateNetwork();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
