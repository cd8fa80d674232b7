// Vanmir's window (offscreen) as TCP server under the loads of a side-by-side
// comparison with a general packet tool, over real loopback sockets, with the
// monitor list already at its cap, with the monitor page in front (/0/x) or the data
// page (/1/x), without (/x/0) or with (/x/1) the latency probe:
//   Burst10MB      10 MB as fast as the peer can send
//   Small16Bx100k  100 000 sends of 16 bytes as fast as the peer can (TCP_NODELAY:
//                  the data arrives in many small pieces)
//   Paced1MBs      1 MB/s for 10 s, 10 kB every 10 ms
// Reported per load: cpu_s (the process's CPU from the connection until the window is
// idle again, the peer's thread taken off: the figure to read is the run without the
// probe), lat_p99_ms (UI event-loop latency, runs with the probe), bytes_sent and
// bytes_accounted (bytes the session handed to the window: they must match), entries. BUSBENCH_BENCH_QUICK=1 shortens every load (0.5 s paced,
// a tenth of the counted ones).
#include "bench/common/load_probe.h"
#include "common/ui/hex_box.h"
#include "common/ui/telegram_list_model.h"
#include "ethernet/io/vanmir_session.h"
#include "ethernet/ui/main_window.h"

#include <QApplication>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>


namespace {

// How often the harness looks whether a load is over: seldom, each look wakes the UI thread.
constexpr int kCheckMs = 250;

sockaddr_in loopback(quint16 port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
}

// The peer's side of a load: writes through `send` and returns the bytes written.
using Load = std::function<long long(const std::function<long(const char*, std::size_t)>& send)>;

void runLoad(benchmark::State& state, const Load& load)
{
    for (auto _ : state) {
        vanmir::EthernetSettings s;
        s.Functionality = "Server";
        s.Locale_Port = "0";
        vanmir::WindowOptions o;
        o.overrides = s;
        o.noStore = true;
        auto w = std::make_unique<vanmir::VanmirWindow>(o);
        w->setMessageSink([](const QString&) {});
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get())) {
            state.SkipWithError("window not shown");
            return;
        }
        w->StartClick();
        const quint16 port = w->session()->boundPort();
        for (std::size_t i = 0; i <= bb::TelegramListModel::kDefaultCap; ++i)
            w->inputModel()->append(QByteArray(64, 'p'));
        w->inputModel()->flush();
        if (state.range(0) == 1)
            w->PageControl1->setCurrentWidget(w->dataView());
        benchload::runFor(200);

        long long accounted = 0;
        long long entries = 0;
        QObject::connect(w->session(), &vanmir::VanmirSession::received, w.get(), [&](const QByteArray& c) {
            accounted += c.size();
            ++entries;
        });

        benchload::LoadMeasure measure(state.range(1) == 1);
        long long sent = 0;
        benchload::Peer peer([&] {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            const sockaddr_in a = loopback(port);
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0)
                sent = load([fd](const char* d, std::size_t n) { return ::send(fd, d, n, MSG_NOSIGNAL); });
            ::close(fd);
        });
        benchload::runUntil([&] { return peer.done(); }, 120000, kCheckMs);
        peer.join();
        benchload::runUntil([&] { return accounted >= sent; }, 10000, kCheckMs);
        benchload::runFor(150);
        measure.report(state, peer);
        state.counters["bytes_sent"] = static_cast<double>(sent);
        state.counters["bytes_accounted"] = static_cast<double>(accounted);
        state.counters["entries"] = static_cast<double>(entries);
        if (accounted != sent)
            state.SkipWithError("bytes were lost");
        w->close();
    }
}

long long blast(const std::function<long(const char*, std::size_t)>& send, long long total, std::size_t piece)
{
    std::vector<char> block(piece, 'x');
    long long sent = 0;
    while (sent < total) {
        const long n = send(block.data(), static_cast<std::size_t>(std::min<long long>(piece, total - sent)));
        if (n <= 0)
            break;
        sent += n;
    }
    return sent;
}

void Burst10MB(benchmark::State& state)
{
    const long long total = benchload::quickMode() ? 1024 * 1024 : 10 * 1024 * 1024;
    runLoad(state, [total](const auto& send) { return blast(send, total, 64 * 1024); });
}
BENCHMARK(Burst10MB)->ArgsProduct({{0, 1}, {0, 1}})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void Small16Bx100k(benchmark::State& state)
{
    const long long count = benchload::quickMode() ? 10000 : 100000;
    runLoad(state, [count](const auto& send) { return blast(send, 16 * count, 16); });
}
BENCHMARK(Small16Bx100k)->ArgsProduct({{0, 1}, {0, 1}})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void Paced1MBs(benchmark::State& state)
{
    runLoad(state, [](const auto& send) { return benchload::pacedWrite(send, 1000000, 10000, benchload::loadSeconds(10.0)); });
}
BENCHMARK(Paced1MBs)->ArgsProduct({{0, 1}, {0, 1}})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
