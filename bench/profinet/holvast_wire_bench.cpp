// Holvast on the wire: frame reception and the cyclic exchange against
// holvast-sim over a veth pair (root only: it makes two network namespaces and
// removes them). Figures, as counters of one run each:
//   period_ms, jitter_p99_ms   200 output frames, from the kernel's capture time
//                              stamps on the controller's adapter (pcap)
//   latency_ms                 an input frame's arrival (capture stamp) to its
//                              monitor entry (the session's signal), 20 changes
//   cpu_idle_pct, cpu_cyclic_pct   the process's CPU time per wall time, in % of
//                              one core: adapter open and no relation; cyclic
//                              exchange at 120 ms
#include <benchmark/benchmark.h>

#include <pcap/pcap.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "common/testing/sim_process.h"
#include "profinet/io/holvast_session.h"
#include "profinet/tests/veth_network.h"

namespace {

using holvast::test::VethNetwork;

double CpuSeconds()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Runs the event loop for `ms` as the tool's own loop runs: QTest::qWait sleeps up
// to 10 ms between its rounds of events, which would hold back the session's
// timers and frame notifier and show up as jitter that the tool does not have.
void RunLoopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

double CpuPercentOver(int ms)
{
    const double cpu0 = CpuSeconds();
    QElapsedTimer t;
    t.start();
    RunLoopFor(ms);
    return 100.0 * (CpuSeconds() - cpu0) / (double(t.elapsed()) / 1000.0);
}

template <typename P>
bool WaitUntil(P done, int ms)
{
    for (int waited = 0; waited < ms && !done(); waited += 20)
        RunLoopFor(20);
    return done();
}

void BM_HolvastOnTheWire(benchmark::State& state)
{
    const QString why = VethNetwork::unavailableReason();
    if (!why.isEmpty()) {
        state.SkipWithError(("needs " + why).toStdString().c_str());
        for (auto _ : state) {
        }
        return;
    }
    for (auto _ : state) {
        VethNetwork net;
        bb::test::SimProcess sim("ip", VethNetwork::inNamespace(net.deviceNs(), HOLVAST_SIM_PATH,
                                                               {"--interface", VethNetwork::deviceIf()}));
        if (!net.ok() || !sim.waitForLine("ready;", 5000) || !net.enterControllerNamespace()) {
            state.SkipWithError("network or simulator did not come up");
            break;
        }
        holvast::HolvastSession session;
        if (session.openAdapter(VethNetwork::controllerIf())) {
            state.SkipWithError("adapter not opened");
            break;
        }
        state.counters["cpu_idle_pct"] = CpuPercentOver(5000);

        // A capture of our own output frames, stamped by the kernel.
        char err[PCAP_ERRBUF_SIZE];
        pcap_t* cap = pcap_create("hvc0", err);
        pcap_set_immediate_mode(cap, 1);
        pcap_set_snaplen(cap, 128);
        pcap_activate(cap);
        pcap_setnonblock(cap, 1, err);

        session.startConnection();
        if (!WaitUntil([&] { return session.connectionState() == 3 && !session.starting(); }, 20000)) {
            state.SkipWithError("no application relation");
            pcap_close(cap);
            break;
        }
        state.counters["cpu_cyclic_pct"] = CpuPercentOver(10000);

        // Period and jitter from 200 output frames (FrameID 0xC001, from us).
        std::vector<double> stamps;
        const holvast::Mac own = session.ownMac();
        std::vector<std::pair<double, QByteArray>> inputs;  // arrival of each changed input
        int changes = 0;
        std::size_t nextChangeAt = 0;
        // Each changed input the monitor got, when it got it; matched with its
        // arrival once the capture was read (the session may be quicker than that).
        std::vector<std::pair<double, QByteArray>> shown;
        QObject::connect(&session, &holvast::HolvastSession::inputTelegram, [&](const QByteArray& b) {
            const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
            shown.emplace_back(now, b);
        });
        QElapsedTimer limit;
        limit.start();
        while (stamps.size() < 200 && limit.elapsed() < 40000) {
            RunLoopFor(20);
            // A new output every 8 cycles; its echo is the next changed input.
            if (changes < 20 && stamps.size() >= nextChangeAt) {
                session.sendOutput(QByteArray(8, char('a' + changes)));
                ++changes;
                nextChangeAt = stamps.size() + 8;
            }
            pcap_pkthdr* h;
            const u_char* d;
            while (pcap_next_ex(cap, &h, &d) == 1) {
                if (h->caplen < 18 || d[12] != 0x88 || d[13] != 0x92)
                    continue;
                const double at = double(h->ts.tv_sec) + double(h->ts.tv_usec) / 1e6;
                const std::uint16_t frameId = std::uint16_t(d[14] << 8 | d[15]);
                if (std::equal(own.begin(), own.end(), d + 6) && frameId == 0xC001) {
                    stamps.push_back(at);
                } else if (frameId == 0xC080 && h->caplen >= 17 + 8) {
                    QByteArray data(reinterpret_cast<const char*>(d + 17), 8);
                    if (inputs.empty() || inputs.back().second != data)
                        inputs.emplace_back(at, data);
                }
            }
        }
        pcap_close(cap);
        session.stopConnection();
        if (stamps.size() < 200) {
            state.SkipWithError("fewer than 200 output frames");
            break;
        }
        std::vector<double> periods;
        for (std::size_t i = 1; i < stamps.size(); ++i)
            periods.push_back((stamps[i] - stamps[i - 1]) * 1000.0);
        double mean = 0;
        for (double p : periods)
            mean += p;
        mean /= double(periods.size());
        std::vector<double> dev;
        for (double p : periods)
            dev.push_back(std::fabs(p - mean));
        std::sort(dev.begin(), dev.end());
        state.counters["period_ms"] = mean;
        state.counters["jitter_p99_ms"] = dev[std::size_t(double(dev.size() - 1) * 0.99)];
        std::vector<double> latencies;
        for (const auto& [when, data] : shown)
            for (const auto& [at, arrived] : inputs)
                if (arrived == data) {
                    latencies.push_back((when - at) * 1000.0);
                    break;
                }
        std::sort(latencies.begin(), latencies.end());
        if (!latencies.empty()) {
            state.counters["latency_ms_median"] = latencies[latencies.size() / 2];
            state.counters["latency_ms_max"] = latencies.back();
        }
    }
}
BENCHMARK(BM_HolvastOnTheWire)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
