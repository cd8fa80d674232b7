// Vanmir under a flood, with the real window (offscreen) and real loopback sockets:
//  - TcpServerFlood: a peer thread sends 10 MB as fast as it can to Vanmir as TCP
//    server; every byte must arrive in monitor entries. Reports time, CPU seconds
//    (whole process and the UI thread alone), peak memory, and the UI event-loop
//    latency (how long a call posted to the UI thread every 1 ms waits before it
//    runs: p50, p99, max) during the flood.
//  - UdpFlood: a peer thread sends 100000 datagrams of 16 bytes at full speed to
//    Vanmir in the UDP role, then one more once all is quiet (it brings the
//    kernel's drop count); reports how many were received and listed, how many
//    the system dropped, whether every datagram is one or the other, and the
//    receive buffer the system granted.
#include "common/ui/telegram_list_model.h"
#include "ethernet/io/vanmir_session.h"
#include "ethernet/ui/main_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "bench/common/load_probe.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace {

double cpuSeconds(int who)
{
    rusage u{};
    getrusage(who, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double peakRssMiB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

sockaddr_in loopback(quint16 port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
}

std::unique_ptr<vanmir::VanmirWindow> openWindow(const vanmir::EthernetSettings& s)
{
    vanmir::WindowOptions o;
    o.overrides = s;
    o.noStore = true;
    auto w = std::make_unique<vanmir::VanmirWindow>(o);
    w->setMessageSink([](const QString&) {});
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get()))
        return nullptr;
    w->StartClick();
    return w;
}

// Runs the event loop at full speed until pred holds or the time is up.
// (QTest::qWaitFor sleeps 10 ms between its turns, far too slow for a flood.)
void runUntil(const std::function<bool()>& pred, int timeoutMs)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (pred())
            loop.quit();
    });
    check.start(2);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (!pred())
        loop.exec();
}

void TcpServerFlood(benchmark::State& state)
{
    constexpr std::size_t kTotal = 10u * 1024 * 1024;
    for (auto _ : state) {
        vanmir::EthernetSettings s;
        s.Functionality = "Server";
        s.Locale_Port = "0";
        auto w = openWindow(s);
        if (!w) {
            state.SkipWithError("window not shown");
            return;
        }
        const quint16 port = w->session()->boundPort();
        std::size_t bytes = 0;
        std::size_t entries = 0;
        QObject::connect(w->session(), &vanmir::VanmirSession::received, [&](const QByteArray& c) {
            bytes += static_cast<std::size_t>(c.size());
            ++entries;
        });

        const double cpuBefore = cpuSeconds(RUSAGE_SELF);
        const double uiCpuBefore = cpuSeconds(RUSAGE_THREAD);
        QElapsedTimer clock;
        clock.start();
        benchload::LatencyProbe probe(1);
        std::thread peer([port] {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            const sockaddr_in a = loopback(port);
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) {
                std::vector<char> block(64 * 1024, 'x');
                std::size_t sent = 0;
                while (sent < kTotal) {
                    const ssize_t n = ::send(fd, block.data(), std::min(block.size(), kTotal - sent), MSG_NOSIGNAL);
                    if (n <= 0)
                        break;
                    sent += static_cast<std::size_t>(n);
                }
            }
            ::close(fd);
        });
        runUntil([&] { return bytes >= kTotal; }, 120000);
        const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        peer.join();
        probe.stop();
        QCoreApplication::processEvents();  // run the calls still queued
        state.SetIterationTime(seconds);
        if (bytes != kTotal)
            state.SkipWithError("not every byte arrived in the monitor");
        state.counters["bytes"] = static_cast<double>(bytes);
        state.counters["entries"] = static_cast<double>(entries);
        state.counters["MB_per_s"] = static_cast<double>(bytes) / seconds / 1e6;
        state.counters["cpu_s"] = cpuSeconds(RUSAGE_SELF) - cpuBefore;
        state.counters["ui_cpu_s"] = cpuSeconds(RUSAGE_THREAD) - uiCpuBefore;
        state.counters["peak_MiB"] = peakRssMiB();
        state.counters["lat_p50_us"] = probe.percentileUs(0.50);
        state.counters["lat_p99_us"] = probe.percentileUs(0.99);
        state.counters["lat_max_us"] = probe.percentileUs(1.0);
        state.counters["lat_samples"] = probe.samples();
        state.counters["lat_over_10ms"] = probe.countOver(10000);
        state.counters["listed"] = static_cast<double>(w->inputModel()->entryCount());
        w->close();
    }
}
BENCHMARK(TcpServerFlood)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void UdpFlood(benchmark::State& state)
{
    constexpr int kDatagrams = 100000;
    for (auto _ : state) {
        vanmir::EthernetSettings s;
        s.TransportProtocol = "UDP";
        s.Functionality = "";
        s.Locale_Port = "0";
        auto w = openWindow(s);
        if (!w) {
            state.SkipWithError("window not shown");
            return;
        }
        const quint16 port = w->session()->boundPort();
        int received = 0;
        QObject::connect(w->session(), &vanmir::VanmirSession::received, [&](const QByteArray&) { ++received; });

        QElapsedTimer clock;
        clock.start();
        std::atomic<bool> done{false};
        std::thread peer([port, &done] {
            const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
            const sockaddr_in a = loopback(port);
            char d[16] = {};
            for (int i = 0; i < kDatagrams; ++i)
                ::sendto(fd, d, sizeof d, 0, reinterpret_cast<const sockaddr*>(&a), sizeof a);
            ::close(fd);
            done = true;
        });
        // Until the peer is done and nothing more came for 200 ms.
        int last = -1;
        while (!(done && last == received) && clock.elapsed() < 60000) {
            last = received;
            QElapsedTimer quiet;
            quiet.start();
            runUntil([&] { return quiet.elapsed() >= 200; }, 1000);
        }
        const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        peer.join();
        {
            const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
            const sockaddr_in a = loopback(port);
            ::sendto(fd, "last", 4, 0, reinterpret_cast<const sockaddr*>(&a), sizeof a);
            ::close(fd);
            const int before = received;
            runUntil([&] { return received > before; }, 2000);
        }
        const double dropped = static_cast<double>(w->session()->datagramsDroppedBySystem());
        state.SetIterationTime(seconds);
        state.counters["sent"] = kDatagrams + 1;
        state.counters["received"] = received;
        state.counters["dropped_by_system"] = dropped;
        state.counters["unaccounted"] = kDatagrams + 1 - received - dropped;
        state.counters["rcvbuf_granted"] = w->session()->udpReceiveBuffer();
        state.counters["listed"] = static_cast<double>(w->inputModel()->entryCount());
        w->close();
    }
}
BENCHMARK(UdpFlood)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config;  // no stored settings are read or written
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
