// Murvane's window (offscreen) polling one slave of can-sim at its cycle over a real
// pseudo-terminal, with 250 output and 250 input bytes (36 fragments each way per
// poll). Every cycle the operator's output changes (a new line sent), so every poll
// carries new data and the echoed inputs add a Monitor row. Reports:
//  - frames lost: frames the slave put on the bus that the master did not take, and
//    frames the master sent that did not reach the bus (from the simulator's capture);
//  - inputs: output changes sent and Monitor rows that came back;
//  - UI event-loop latency: how long a call posted to the UI thread every 1 ms waits
//    (p50, p99, max) while the window works;
//  - memory: resident size after the slave opened, at the middle and at the end.
// The run lasts MURVANE_BENCH_SECONDS (default 60; the ten minutes of the target are
// MURVANE_BENCH_SECONDS=600).
#include "common/ui/telegram_list_model.h"
#include "common/ui/user_data_line.h"
#include "devicenet/io/murvane_session.h"
#include "devicenet/tests/murvane_sim.h"
#include "devicenet/ui/murvane_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include "bench/common/load_probe.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

double rssMiB()
{
    QFile f("/proc/self/statm");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// The user-data line of 250 bytes that differs from the one before: a counter in
// the first two bytes, the rest a pattern.
QString line250(int n)
{
    QString s = QStringLiteral("\\h%1\\\\h%2\\").arg(n >> 8 & 0xFF, 2, 16, QChar('0')).arg(n & 0xFF, 2, 16, QChar('0'));
    for (int i = 2; i < 250; ++i)
        s += QChar('A' + i % 26);
    return s;
}

void PollFragmented250(benchmark::State& state)
{
    const int seconds = qEnvironmentVariableIsSet("MURVANE_BENCH_SECONDS")
                            ? qEnvironmentVariableIntValue("MURVANE_BENCH_SECONDS")
                            : 60;
    for (auto _ : state) {
        murvane::test::DnSim sim({"--dn-slave", "5:250:250"});
        if (!sim.ok()) {
            state.SkipWithError("can-sim did not start");
            return;
        }
        murvane::MurvaneOptions o;
        o.port = sim.path().toStdString();
        o.mac = 5;
        o.noStore = true;
        murvane::TMurvane w(o);
        w.setMessageSink([](const QString&) {});
        w.show();
        if (!QTest::qWaitForWindowExposed(&w) || !QTest::qWaitFor([&] { return w.session()->slaveOpen(); }, 10000)) {
            state.SkipWithError("the slave did not open");
            return;
        }
        int sentByMaster = 0;
        QObject::connect(w.session(), &murvane::MurvaneSession::networkLine, [&](const murvane::NetworkLine& l) {
            sentByMaster += l.sent && !l.reassembled;
        });
        const std::int32_t receivedBefore = w.session()->master().receivedFrames();
        const std::size_t busBefore = sim.frames().size();
        const double memStart = rssMiB();
        double memMiddle = 0;

        // The operator sends a new line every cycle.
        int changes = 0;
        QTimer typist;
        QObject::connect(&typist, &QTimer::timeout, [&] {
            w.userData()->setText(line250(++changes));
            w.sendClick();
        });
        typist.start(330);
        benchload::LatencyProbe probe(1);
        QElapsedTimer clock;
        clock.start();
        QEventLoop loop;
        QTimer::singleShot(seconds * 500, [&] { memMiddle = rssMiB(); });
        QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        typist.stop();
        probe.stop();
        // Let the last poll finish before counting.
        QTest::qWait(1000);
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);

        const auto bus = sim.frames();
        int fromSlave = 0;
        int fromMaster = 0;
        for (std::size_t i = busBefore; i < bus.size(); ++i) {
            const int message = bus[i].ID & 7;
            const bool master = bus[i].ID >= 0x400 && bus[i].ID < 0x600 && (message == 4 || message == 5 || message == 6);
            (master ? fromMaster : fromSlave) += 1;
        }
        const int received = w.session()->master().receivedFrames() - receivedBefore;
        w.inputModel()->flush();
        state.counters["seconds"] = seconds;
        state.counters["bus_frames"] = static_cast<double>(bus.size() - busBefore);
        state.counters["rx_lost"] = fromSlave - received;
        state.counters["tx_lost"] = sentByMaster - fromMaster;
        state.counters["dropped_bytes"] = static_cast<double>(w.session()->linkStats().droppedBytes);
        state.counters["timeouts"] = w.session()->slave().TimeoutCount;
        state.counters["outputs_sent"] = changes;
        state.counters["monitor_rows"] = static_cast<double>(w.inputModel()->entryCount());
        state.counters["lat_p50_us"] = probe.percentileUs(0.50);
        state.counters["lat_p99_us"] = probe.percentileUs(0.99);
        state.counters["lat_max_us"] = probe.percentileUs(1.0);
        state.counters["lat_samples"] = probe.samples();
        state.counters["rss_start_MiB"] = memStart;
        state.counters["rss_mid_MiB"] = memMiddle;
        state.counters["rss_end_MiB"] = rssMiB();
        if (fromSlave != received)
            state.SkipWithError("frames from the slave were lost");
        w.close();
    }
}
BENCHMARK(PollFragmented250)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config;  // no stored settings are read or written
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    qputenv("XDG_CONFIG_DIRS", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
