// Brisel under load.
//
// BM_BriselConverterFlood: can-sim paces its bytes as a 38400 bit/s line does, with
// three nodes sending TPDO1 every 10 ms once operational (about 300 frames a second,
// 87 % of the line) plus their heartbeats; the real window (offscreen) takes them
// through the serial port, the parser, the session and its pages. The input list and
// the Network page start at their caps, so every frame drops the oldest row. Reported:
//   frames_on_bus / frames_received   - every frame the nodes put on the bus (counted in
//                                       the simulator's capture) reached the window
//   input_rows / network_lines        - of those, the rows the input list and the lines
//                                       the Network page took (counted as appended)
//   loop_p50_ms / loop_p99_ms         - UI event-loop latency (a zero timer every 5 ms)
//   rss_start_mb / rss_end_mb         - memory with the lists at their caps, before and
//                                       after the flood (flat: no growth per frame)
// BRISEL_BENCH_SECONDS changes the 10 s flood time (the issue asks for 60).
//
// BM_NetworkPage1M: a million frames through the Network page (its view shown) in
// batches as they arrive at line rate: time per line; then, at the cap, a batch taken
// and the page repainted (p50, p99), a repaint after a jump to the middle, and the
// memory the page holds.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "canopen/core/nmt_sequence.h"
#include "canopen/io/brisel_session.h"
#include "canopen/ui/brisel_window.h"
#include "canopen/ui/frame_list_model.h"
#include "canopen/ui/network_log_model.h"
#include "canlink/ui/bus_monitor_view.h"

namespace {

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

double rssMb()
{
    QFile f("/proc/self/statm");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// Frames in a SocketCAN capture that the nodes sent (the tool sends NMT and SDO requests).
long long nodeFramesInCapture(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray d = f.readAll();
    long long n = 0;
    qsizetype at = 24;
    while (at + 16 <= d.size()) {
        const auto u32 = [&](qsizetype o) {
            return quint32(quint8(d[o])) | quint32(quint8(d[o + 1])) << 8 | quint32(quint8(d[o + 2])) << 16 |
                   quint32(quint8(d[o + 3])) << 24;
        };
        const quint32 len = u32(at + 8);
        if (at + 16 + qsizetype(len) > d.size() || len < 4)
            break;
        const quint32 id = quint32(quint8(d[at + 16])) << 24 | quint32(quint8(d[at + 17])) << 16 |
                           quint32(quint8(d[at + 18])) << 8 | quint32(quint8(d[at + 19]));
        const quint32 can = id & 0x7FF;
        n += can != 0 && !(can >= 0x600 && can <= 0x67F);  // NMT and SDO requests are the tool's
        at += 16 + qsizetype(len);
    }
    return n;
}

void runLoopFor(int ms, std::vector<double>* latencies)
{
    QElapsedTimer clock;
    clock.start();
    QTimer probe;
    probe.setInterval(5);
    if (latencies) {
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 posted = clock.nsecsElapsed();
            QTimer::singleShot(0, [latencies, &clock, posted] {
                latencies->push_back(double(clock.nsecsElapsed() - posted) / 1e6);
            });
        });
        probe.start();
    }
    // A real event loop, blocking between events as the program's does.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_BriselConverterFlood(benchmark::State& state)
{
    const double seconds = qEnvironmentVariableIsSet("BRISEL_BENCH_SECONDS")
                               ? qEnvironmentVariable("BRISEL_BENCH_SECONDS").toDouble()
                               : 10.0;
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString pcap = dir.filePath("flood.pcap");
        QProcess sim;
        sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        sim.start(CAN_SIM_PATH, {"--quiet", "--slow", "--node", "1,2,3", "--tpdo-ms", "10", "--heartbeat-ms", "1000",
                                 "--pcap", pcap});
        if (!sim.waitForReadyRead(5000)) {
            state.SkipWithError("can-sim did not start");
            return;
        }
        const QString port = QString::fromLocal8Bit(sim.readLine()).trimmed();

        brisel::WindowOptions o;
        o.portOverride = port;
        brisel::TBrisel w(o);
        w.setMessageSink([](const QString&) {});
        w.show();
        w.FormActivate();
        if (!w.session().portOpen()) {
            state.SkipWithError("port did not open");
            return;
        }
        // Both lists start at their caps: every frame of the flood drops the oldest row.
        for (std::size_t i = 0; i <= brisel::FrameListModel::kCap; ++i)
            w.inputModel()->append(canlink::makeMessage(0x1FF, {1, 2, 3, 4, 5, 6, 7, 8}));
        for (std::size_t i = 0; i < brisel::NetworkLogModel::kCap; ++i)
            w.networkModel()->append(canlink::makeMessage(0x1FF, {1, 2, 3, 4, 5, 6, 7, 8}), false);
        w.inputModel()->flush();
        w.networkModel()->flush();
        // The pages a user would watch: the Network page, following the newest line.
        w.PageControl1->setCurrentIndex(3);

        long long received = 0, inputRows = 0, networkLines = 0;
        QObject::connect(&w.session(), &brisel::BriselSession::frameReceived, [&] { ++received; });
        QObject::connect(&w.session(), &brisel::BriselSession::inputFrame, [&] { ++inputRows; });
        QObject::connect(&w.session(), &brisel::BriselSession::monitorFrame, [&](const canlink::TCANMessage&, bool sent) {
            networkLines += !sent;
        });
        runLoopFor(200, nullptr);
        const double rssStart = rssMb();
        w.SetOperational1->trigger();

        std::vector<double> latencies;
        runLoopFor(int(seconds * 1000), &latencies);
        // The nodes stop producing (pre-operational: no PDOs; heartbeat time 0), and
        // what the simulator queued for the line still arrives before it ends.
        w.session().sendRaw(brisel::NmtPreOperationalAll);
        for (std::uint8_t node : {1, 2, 3})
            w.session().sdoWrite(node, 0x1017, 0x00, "00 00");
        runLoopFor(1500, nullptr);
        sim.terminate();
        sim.waitForFinished(5000);
        runLoopFor(500, nullptr);
        const double rssEnd = rssMb();

        const long long onBus = nodeFramesInCapture(pcap);
        state.counters["frames_on_bus"] = double(onBus);
        state.counters["frames_received"] = double(received);
        state.counters["frames_per_s"] = double(received) / seconds;
        state.counters["input_rows"] = double(inputRows);
        state.counters["network_lines"] = double(networkLines);
        state.counters["loop_p50_ms"] = percentile(latencies, 0.50);
        state.counters["loop_p99_ms"] = percentile(latencies, 0.99);
        state.counters["rss_start_mb"] = rssStart;
        state.counters["rss_end_mb"] = rssEnd;
        if (received != onBus || networkLines != received) {
            std::fprintf(stderr, "on bus %lld, received %lld, network %lld\n", onBus, received, networkLines);
            state.SkipWithError("frames were lost");
        }
        w.close();
    }
}
BENCHMARK(BM_BriselConverterFlood)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_NetworkPage1M(benchmark::State& state)
{
    constexpr long kLines = 1000000;
    constexpr int kPerBatch = 18;  // 350 frames a second come about 18 to a 50 ms batch
    for (auto _ : state) {
        const double rssBefore = rssMb();
        brisel::NetworkLogModel model;
        canlink::BusMonitorView view(&model);
        view.resize(640, 400);
        view.show();
        QCoreApplication::processEvents();
        // A million lines through the page in line-rate batches, the view attached.
        QElapsedTimer total;
        total.start();
        double fillS = 0;
        for (long i = 0; i < kLines;) {
            for (int k = 0; k < kPerBatch && i < kLines; ++k, ++i)
                model.append(canlink::makeMessage(std::uint16_t(0x181 + i % 3), {std::uint8_t(i), 2, 3, 4, 5, 6, 7, 8}),
                             false);
            model.flush();
            if (i == long(brisel::NetworkLogModel::kCap) - long(brisel::NetworkLogModel::kCap) % kPerBatch)
                fillS = double(total.nsecsElapsed()) / 1e9;
        }
        const double totalS = double(total.nsecsElapsed()) / 1e9;
        state.counters["fill_to_cap_s"] = fillS;
        // Then what a user sees each batch at the cap: the batch taken and the page repainted.
        std::vector<double> batchMs;
        for (int b = 0; b < 2000; ++b) {
            QElapsedTimer t;
            t.start();
            for (int k = 0; k < kPerBatch; ++k)
                model.append(canlink::makeMessage(0x705, {0x05}), false);
            model.flush();
            view.viewport()->grab();  // paints the lines in sight, as a repaint does
            batchMs.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        QElapsedTimer paint;
        paint.start();
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() / 2);
        view.viewport()->grab();
        const double paintMiddleMs = double(paint.nsecsElapsed()) / 1e6;
        state.counters["lines_kept"] = double(model.lineCount());
        state.counters["us_per_line"] = totalS * 1e6 / double(kLines);
        state.counters["batch_repaint_p50_ms"] = percentile(batchMs, 0.50);
        state.counters["batch_repaint_p99_ms"] = percentile(batchMs, 0.99);
        state.counters["jump_repaint_ms"] = paintMiddleMs;
        state.counters["page_mb"] = rssMb() - rssBefore;
    }
}
BENCHMARK(BM_NetworkPage1M)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    qputenv("XDG_CONFIG_DIRS", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
