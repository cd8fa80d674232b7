// Sarvik under a flood: a peer writes 1 MB/s into a pseudo-terminal while the real
// window (offscreen) cuts telegrams at "Receive Delay 50 ms". Reported:
//   bytes_sent / bytes_in_monitor  - every byte must reach a received telegram, the
//                                    monitor list's entries (counted from the session's
//                                    telegramReceived signal: the list sits at its cap
//                                    and drops its oldest entries)
//   monitor_entries                - the list sits at its cap (pre-filled to it)
//   loop_p50_ms / loop_p99_ms      - UI event-loop latency (a zero timer posted every 5 ms)
//   peak_rss_mb                    - the process's peak memory
// SARVIK_BENCH_SECONDS changes the 10 s flood time.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "common/ui/telegram_list_model.h"
#include "serial/io/sarvik_session.h"
#include "serial/ui/sarvik_window.h"

namespace {

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

void BM_SarvikFlood(benchmark::State& state)
{
    const double seconds = qEnvironmentVariableIsSet("SARVIK_BENCH_SECONDS")
                               ? qEnvironmentVariable("SARVIK_BENCH_SECONDS").toDouble()
                               : 10.0;
    const long rate = 1000000;  // bytes per second
    for (auto _ : state) {
        termios raw{};
        cfmakeraw(&raw);
        int master = -1, slave = -1;
        char name[256] = {};
        if (::openpty(&master, &slave, name, &raw, nullptr) != 0) {
            state.SkipWithError("openpty failed");
            return;
        }
        sarvik::WindowOptions o;
        o.portOverride = QString::fromLocal8Bit(name);
        sarvik::SarvikWindow w(o);
        w.setMessageSink([](const QString&) {});
        w.show();
        w.FormActivate();
        if (!w.session().portOpen()) {
            state.SkipWithError("port did not open");
            return;
        }
        // The list starts at its cap, so the flood runs with every append dropping
        // the first entry and the memory figure holds a full list.
        for (std::size_t i = 0; i <= bb::TelegramListModel::kDefaultCap; ++i)
            w.monitorModel()->append(QByteArray(300, 'p'), sarvik::ReceiveFramer::kHexCut);
        w.monitorModel()->flush();
        // Counted from the signal that fills the monitor list: the full list drops
        // an entry for each one it takes, so its own entries cannot be summed.
        long long inMonitor = 0;
        QObject::connect(&w.session(), &sarvik::SarvikSession::telegramReceived,
                         [&](const sarvik::Telegram& t) { inMonitor += static_cast<long long>(t.bytes.size()); });

        std::atomic<long long> sent{0};
        std::atomic<bool> writerDone{false};
        std::thread writer([&] {
            std::vector<char> chunk(rate / 100);
            for (std::size_t i = 0; i < chunk.size(); ++i)
                chunk[i] = static_cast<char>('A' + i % 26);
            const auto start = std::chrono::steady_clock::now();
            const long long total = static_cast<long long>(seconds * rate);
            for (long long step = 0; sent < total; ++step) {
                std::this_thread::sleep_until(start + std::chrono::milliseconds(10 * step));
                std::size_t off = 0;
                const std::size_t n = static_cast<std::size_t>(std::min<long long>(chunk.size(), total - sent));
                while (off < n) {
                    const ssize_t k = ::write(master, chunk.data() + off, n - off);
                    if (k > 0) {
                        off += static_cast<std::size_t>(k);
                    } else {
                        pollfd p{master, POLLOUT, 0};
                        ::poll(&p, 1, 100);
                    }
                }
                sent += static_cast<long long>(n);
            }
            writerDone = true;
        });

        std::vector<double> latencies;
        QElapsedTimer clock;
        clock.start();
        QTimer probe;
        probe.setInterval(5);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 posted = clock.nsecsElapsed();
            QTimer::singleShot(0, [&, posted] { latencies.push_back((clock.nsecsElapsed() - posted) / 1e6); });
        });
        probe.start();
        // A real event loop, blocking between events as the program's does (a loop of
        // processEvents calls would spin and measure itself); it ends 400 ms after the
        // writer, so the last telegram can close by silence.
        QEventLoop loop;
        QTimer watch;
        watch.setInterval(20);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (writerDone) {
                watch.stop();
                QTimer::singleShot(400, &loop, &QEventLoop::quit);
            }
        });
        watch.start();
        loop.exec();
        probe.stop();
        writer.join();

        rusage ru{};
        ::getrusage(RUSAGE_SELF, &ru);
        state.counters["bytes_sent"] = static_cast<double>(sent.load());
        state.counters["bytes_in_monitor"] = static_cast<double>(inMonitor);
        state.counters["monitor_entries"] = static_cast<double>(w.monitorModel()->entryCount());
        state.counters["loop_p50_ms"] = percentile(latencies, 0.50);
        state.counters["loop_p99_ms"] = percentile(latencies, 0.99);
        state.counters["peak_rss_mb"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
        if (inMonitor != sent.load())
            state.SkipWithError("bytes were lost");
        w.close();
        ::close(master);
        ::close(slave);
    }
}
BENCHMARK(BM_SarvikFlood)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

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
