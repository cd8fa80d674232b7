// Sarvik's window (offscreen) under the paced serial loads an engineer meets, over a
// real pseudo-terminal, with the monitor list already at its cap (every telegram then
// drops the oldest entry):
//   Paced300B    300 bytes every 60 ms for 10 s (a polling gateway)
//   Stream100kBs 100 kB/s for 10 s, 1 kB every 10 ms
//   Idle         nothing for 10 s: the window's own cost
// each with the monitor page in front (/0/x) and with the data page in front (/1/x),
// and without (/x/0) or with (/x/1) the latency probe.
// Reported per load: cpu_s (the process's CPU from the first byte until the window is
// idle again, the peer's thread taken off: the figure to read is the run without the
// probe), lat_p99_ms (UI event-loop latency, runs with the probe), bytes_sent and bytes_accounted (bytes of the telegrams the session closed:
// they must match), telegrams. BUSBENCH_BENCH_QUICK=1 runs each load for half a second.
#include "bench/common/load_probe.h"
#include "common/ui/hex_box.h"
#include "common/ui/telegram_list_model.h"
#include "serial/io/sarvik_session.h"
#include "serial/ui/sarvik_window.h"

#include <QApplication>
#include <QTabWidget>
#include <QTemporaryDir>

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <benchmark/benchmark.h>


namespace {

// How often the harness looks whether a load is over: seldom, each look wakes the UI thread.
constexpr int kCheckMs = 250;

void runLoad(benchmark::State& state, long long rate, std::size_t piece, double fullSeconds)
{
    const double seconds = benchload::loadSeconds(fullSeconds);
    for (auto _ : state) {
        termios raw{};
        cfmakeraw(&raw);
        int master = -1;
        int slave = -1;
        char name[256] = {};
        if (::openpty(&master, &slave, name, &raw, nullptr) != 0) {
            state.SkipWithError("openpty failed");
            return;
        }
        sarvik::WindowOptions o;
        o.portOverride = QString::fromLocal8Bit(name);
        auto w = std::make_unique<sarvik::SarvikWindow>(o);
        w->setMessageSink([](const QString&) {});
        w->resize(640, 560);
        w->show();
        w->FormActivate();
        if (!w->session().portOpen()) {
            state.SkipWithError("port did not open");
            return;
        }
        for (std::size_t i = 0; i <= bb::TelegramListModel::kDefaultCap; ++i)
            w->monitorModel()->append(QByteArray(300, 'p'), sarvik::ReceiveFramer::kHexCut);
        w->monitorModel()->flush();
        if (state.range(0) == 1)
            w->bottomTabs()->setCurrentWidget(w->dataView());
        benchload::runFor(200);

        long long accounted = 0;
        long long telegrams = 0;
        QObject::connect(&w->session(), &sarvik::SarvikSession::telegramReceived, w.get(),
                         [&](const sarvik::Telegram& t) {
                             accounted += static_cast<long long>(t.bytes.size());
                             ++telegrams;
                         });

        benchload::LoadMeasure measure(state.range(1) == 1);
        long long sent = 0;
        benchload::Peer peer([&] {
            if (rate == 0) {
                std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
                return;
            }
            sent = benchload::pacedWrite([master](const char* d, std::size_t n) { return ::write(master, d, n); },
                                         rate, piece, seconds);
        });
        benchload::runUntil([&] { return peer.done(); }, static_cast<int>(seconds * 1000) + 10000, kCheckMs);
        peer.join();
        // Until the last telegram closed by silence and the window has shown it.
        benchload::runUntil([&] { return accounted >= sent; }, 5000, kCheckMs);
        benchload::runFor(150);
        measure.report(state, peer);
        state.counters["bytes_sent"] = static_cast<double>(sent);
        state.counters["bytes_accounted"] = static_cast<double>(accounted);
        state.counters["telegrams"] = static_cast<double>(telegrams);
        state.counters["load_s"] = seconds;
        if (accounted != sent)
            state.SkipWithError("bytes were lost");
        w->close();
        w.reset();
        ::close(master);
        ::close(slave);
    }
}

// Nothing arrives for 10 s: what the window costs on its own (its 50 ms timer).
void Idle(benchmark::State& state)
{
    runLoad(state, 0, 0, 10.0);
}
BENCHMARK(Idle)->Args({0, 0})->Args({0, 1})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void Paced300B(benchmark::State& state)
{
    runLoad(state, 5000, 300, 10.0);  // 300 B / 60 ms
}
BENCHMARK(Paced300B)->ArgsProduct({{0, 1}, {0, 1}})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void Stream100kBs(benchmark::State& state)
{
    runLoad(state, 100000, 1000, 10.0);
}
BENCHMARK(Stream100kBs)->ArgsProduct({{0, 1}, {0, 1}})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
