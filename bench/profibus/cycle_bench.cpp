// The serial back-end's data-exchange cycle against tolvik-sim over a pseudo-terminal
// at 19200 and 187500 bit/s, and the CPU of the window's 100 ms poll.
//
// The simulator runs with --wire: it answers only after the time the request and the
// answer take on a real line (a pseudo-terminal carries bytes at once), so the cycle
// measured is bus time plus what the master, its thread and the link add. The
// theoretical cycle is the bus time of one Data_Exchange (2 bytes each way, SD2:
// 11 characters each), the synchronization time and the slave's least reaction
// time: 22 x 11 + 33 + 11 = 286 bit times. Counters: cycle_us, bus_us and their ratio.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QProcess>

#include <chrono>
#include <thread>

#include "profibus/core/dp_error_names.h"
#include "profibus/core/serial_timing.h"
#include "profibus/io/driver_thread.h"
#include "profibus/io/serial_link.h"
#include "profibus/io/tolvik_session.h"
#include "bench/profibus/exchange_rig.h"

namespace {

using namespace tolvik;
using Clock = std::chrono::steady_clock;

constexpr int kCycleBits = 22 * kBitsPerChar + kSyncBits + 11;

void BM_DataExchangeCycle(benchmark::State& state)
{
    const int baud = int(state.range(0));
    QProcess sim;
    sim.start(TOLVIK_SIM_PATH, {"--quiet", "--wire", "--baud", QString::number(baud)});
    if (!sim.waitForReadyRead(5000)) {
        state.SkipWithError("tolvik-sim did not start");
        return;
    }
    const QByteArray port = sim.readLine().trimmed();
    DriverThread driver([baud] { return std::make_unique<SerialLink>(baud); });
    bench::StartExchange(driver, port);
    const auto sent = [&driver] {
        int n = 0;
        driver.onDriverThread([&n](DpDriver& d, DriverLink&) { n = d.telegramsSent(); });
        return n;
    };
    long long cycles = 0;
    double seconds = 0;
    for (auto _ : state) {
        const int before = sent();
        const auto start = Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const int n = sent() - before;
        const double s = std::chrono::duration<double>(Clock::now() - start).count();
        if (n <= 0) {
            state.SkipWithError("no data exchange");
            break;
        }
        cycles += n;
        seconds += s;
        state.SetIterationTime(s / n);
    }
    const double cycleUs = cycles ? seconds * 1e6 / double(cycles) : 0;
    const double busUs = BitTimeUs(kCycleBits, baud);
    state.counters["cycle_us"] = cycleUs;
    state.counters["bus_us"] = busUs;
    state.counters["ratio"] = busUs > 0 ? cycleUs / busUs : 0;
    driver.DPExit();
    sim.terminate();
    sim.waitForFinished(2000);
}
BENCHMARK(BM_DataExchangeCycle)->Arg(19200)->Arg(187500)->UseManualTime()->Iterations(10)->Unit(benchmark::kMicrosecond);

// One poll of inputs and diagnosis, as the session runs it every 100 ms (simulated
// back-end, slave in data exchange): its CPU time and that share of 100 ms.
void BM_Poll(benchmark::State& state)
{
    TolvikSession session;
    BusSettings s;
    s.backend = kBackendSimulated;
    s.port = "SIM";
    s.gsdFile = TOLVIK_GSD_DIR "/QZGW2079.GSD";
    s.modulName = "244 Byte In, 244 Byte Out";
    session.setSettings(s);
    if (!session.startUp()) {
        state.SkipWithError("start-up failed");
        return;
    }
    const auto until = Clock::now() + std::chrono::seconds(5);
    while (!session.polling() && Clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!session.polling()) {
        state.SkipWithError("the slave did not open");
        return;
    }
    for (auto _ : state)
        session.ReadSlave();
    // The end releases the slave first: turn the loop until the driver has stopped.
    bool ended = false;
    QObject::connect(&session, &TolvikSession::programEnded, [&ended] { ended = true; });
    session.endProgram();
    const auto endBy = Clock::now() + std::chrono::seconds(5);
    while (!ended && Clock::now() < endBy)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}
BENCHMARK(BM_Poll)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
