// The serial back-end's line timing against tolvik-sim --wire over a pseudo-terminal
// at 19200 and 187500 bit/s, from the link's own write and read time stamps: the
// token rotation time (from one token to the next) and the request-to-answer time
// (from a Data_Exchange request handed to the adapter to the last byte of its answer
// read back), as medians and 99th percentiles. The simulator answers only after the
// time request and answer take on a real line, so the request-to-answer time is bus
// time plus what the pseudo-terminal and the threads add; counters bus_us give the
// bus time of both telegrams (11 characters each way, 2 data bytes).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "profibus/core/dp_error_names.h"
#include "profibus/core/serial_timing.h"
#include "profibus/io/driver_thread.h"
#include "profibus/io/serial_link.h"
#include "profibus/io/tolvik_session.h"
#include "bench/profibus/exchange_rig.h"

namespace {

using namespace tolvik;
using Clock = std::chrono::steady_clock;

struct Stamp {
    LinePacer::Micros at;
    bool written;
    QByteArray bytes;
};

struct Log {
    std::mutex mutex;
    std::vector<Stamp> stamps;
};

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5))];
}

void BM_LineTiming(benchmark::State& state)
{
    const int baud = int(state.range(0));
    QProcess sim;
    sim.start(TOLVIK_SIM_PATH, {"--quiet", "--wire", "--baud", QString::number(baud)});
    if (!sim.waitForReadyRead(5000)) {
        state.SkipWithError("tolvik-sim did not start");
        return;
    }
    const QByteArray port = sim.readLine().trimmed();
    const auto log = std::make_shared<Log>();
    DriverThread driver([baud, log] {
        auto link = std::make_unique<SerialLink>(baud);
        const auto keep = [log](bool written) {
            return [log, written](LinePacer::Micros at, const QByteArray& bytes) {
                const std::lock_guard lock(log->mutex);
                log->stamps.push_back({at, written, bytes});
            };
        };
        link->setWriteObserver(keep(true));
        link->setReadObserver(keep(false));
        return link;
    });
    bench::StartExchange(driver, port);
    std::vector<double> rotations, answers;
    for (auto _ : state) {
        {
            const std::lock_guard lock(log->mutex);
            log->stamps.clear();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        const std::lock_guard lock(log->mutex);
        const std::vector<Stamp>& s = log->stamps;
        std::optional<LinePacer::Micros> lastToken, request;
        for (const Stamp& st : s) {
            if (st.written && st.bytes.startsWith('\xDC')) {
                if (lastToken)
                    rotations.push_back(double(st.at - *lastToken));
                lastToken = st.at;
            } else if (st.written && st.bytes.startsWith('\x68')) {
                request = st.at;
            } else if (st.written) {
                request.reset();
            } else if (request && st.bytes.endsWith('\x16')) {
                answers.push_back(double(st.at - *request));
                request.reset();
            }
        }
        state.SetIterationTime(1.0);
    }
    if (answers.empty())
        state.SkipWithError("no data exchange");
    state.counters["token_rotation_p50_us"] = Percentile(rotations, 0.5);
    state.counters["token_rotation_p99_us"] = Percentile(rotations, 0.99);
    state.counters["answer_p50_us"] = Percentile(answers, 0.5);
    state.counters["answer_p99_us"] = Percentile(answers, 0.99);
    state.counters["bus_us"] = TelegramTimeUs(22, baud);
    state.counters["answers"] = double(answers.size());
    driver.DPExit();
    sim.terminate();
    sim.waitForFinished(2000);
}
BENCHMARK(BM_LineTiming)->Arg(19200)->Arg(187500)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
