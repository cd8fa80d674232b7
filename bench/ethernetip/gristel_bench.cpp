// Gristel against gristel-sim over real sockets (in a private network namespace when
// the process may create one):
//  - BM_RpiAccuracy: 200 output frames at an RPI of 100 ms; the deviation of each
//    frame interval from 100 ms (mean, p99, max, in microseconds).
//  - BM_InputToMonitor: from writing an input datagram to the multicast group until
//    the monitor list model holds its entry (the session's UDP read, the core, the
//    list model's append; the view repaints in batches of 25 ms on top of this).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <cmath>
#include <vector>

#include "bench/common/period_deviation.h"
#include "common/ui/telegram_list_model.h"
#include "ethernetip/core/adapter_frames.h"
#include "common/core/ipv4_text.h"
#include "ethernetip/io/gristel_session.h"
#include "common/testing/private_network.h"
#include "common/testing/sim_process.h"

using namespace gristel;

namespace {

bool connectSession(GristelSession& s, int rpiIndex, bool waitForInput)
{
    GristelSettings g;
    g.deviceAddress = "127.0.0.2";
    g.intervalIndex = rpiIndex;
    s.setTiming({99 * 20, 0, 0, 1000, 5000});
    s.setSettings(g);
    s.setOwnAddress("127.0.0.1");
    s.applySettings();
    bool scanOk = false;
    QObject::connect(&s, &GristelSession::scanFinished, [&](bool ok) { scanOk = ok; });
    s.scanDevice();
    if (!QTest::qWaitFor([&] { return !s.busy(); }, 6000) || !scanOk)
        return false;
    s.startIo();
    if (!QTest::qWaitFor([&] { return !s.busy(); }, 6000))
        return false;
    if (!waitForInput)
        return s.ioState() != IoConnection::kIdle;
    return QTest::qWaitFor([&] { return s.ioState() == IoConnection::kReceiving; }, 3000);
}

void BM_RpiAccuracy(benchmark::State& state)
{
    bb::test::SimProcess sim(GRISTEL_SIM_PATH, {});
    (void)sim.waitForLine("listening;");  // a simulator that does not start shows as no connection below
    for (auto _ : state) {
        GristelSession s;
        if (!connectSession(s, 0, true)) {
            state.SkipWithError("no connection to gristel-sim");
            return;
        }
        std::vector<qint64> stamps;
        QElapsedTimer clock;
        clock.start();
        QEventLoop loop;
        QObject::connect(&s, &GristelSession::outputFrameSent, &loop, [&] {
            stamps.push_back(clock.nsecsElapsed());
            if (stamps.size() == 201)
                loop.quit();
        });
        loop.exec();
        s.stopIo();
        s.shutdown();
        (void)QTest::qWaitFor([&] { return !s.busy(); }, 6000);
        state.counters["frames"] = double(stamps.size() - 1);
        bb::bench::CountPeriodDeviation(state, {stamps.begin(), stamps.end()}, 100000.0);
        state.SetIterationTime(double(stamps.back() - stamps.front()) / 1e9);
    }
}
BENCHMARK(BM_RpiAccuracy)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_InputToMonitor(benchmark::State& state)
{
    // The simulator opens the connection but produces nothing: the benchmark is the producer.
    bb::test::SimProcess sim(GRISTEL_SIM_PATH, {"--silent-after", "0"});
    (void)sim.waitForLine("listening;");
    GristelSession s;
    if (!connectSession(s, 3, false)) {
        state.SkipWithError("no connection to gristel-sim");
        return;
    }
    bb::TelegramListModel monitor;
    QObject::connect(&s, &GristelSession::inputTelegram, &monitor,
                     [&](const QByteArray& b) { monitor.append(b); });
    QUdpSocket producer;
    producer.bind(QHostAddress("127.0.0.2"), 0);
    const QHostAddress group(s.multicastAddress());
    const std::uint32_t toId = ConnectionIdsFromSerial(s.io().connectionSerial()).toId;
    std::uint16_t seq = 0;
    std::uint32_t frames = 0;
    QElapsedTimer clock;
    std::vector<double> latencies;
    for (auto _ : state) {
        ++seq;
        const Bytes data(8, std::uint8_t(seq));
        const Bytes frame = BuildInputFrame(toId, ++frames, seq, data);
        const std::size_t before = monitor.entryCount();
        QEventLoop loop;
        // Connected after the monitor's append: when this runs, the model holds the entry
        // (the common list model then shows it in the view within its 25 ms repaint batch).
        QObject::connect(&s, &GristelSession::inputTelegram, &loop, &QEventLoop::quit);
        clock.start();
        producer.writeDatagram(reinterpret_cast<const char*>(frame.data()), qint64(frame.size()), group, 2222);
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        if (monitor.entryCount() == before)
            loop.exec();
        const qint64 ns = clock.nsecsElapsed();
        if (monitor.entryCount() == before) {
            state.SkipWithError("input datagram did not reach the monitor");
            break;
        }
        state.SetIterationTime(double(ns) / 1e9);
        latencies.push_back(double(ns) / 1000.0);
    }
    if (!latencies.empty()) {
        std::sort(latencies.begin(), latencies.end());
        state.counters["p50_us"] = latencies[latencies.size() / 2];
        state.counters["p99_us"] = latencies[std::size_t(std::ceil(0.99 * double(latencies.size()))) - 1];
    }
    s.stopIo();
    s.shutdown();
    (void)QTest::qWaitFor([&] { return !s.busy(); }, 6000);
}
BENCHMARK(BM_InputToMonitor)->Iterations(2000)->UseManualTime()->Unit(benchmark::kMicrosecond);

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
