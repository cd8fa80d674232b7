// Sarvik as the operator runs it (bench/common/outside_load.h): the program on a
// private X server with its Monitor page in front (the page it starts with), the port a
// pseudo-terminal whose other end this process writes:
//   Paced300B   300 bytes every 60 ms for 10 s (a polling gateway)
//   Paced1000B  1000 bytes every 10 ms for 10 s
//   Burst1MB    1 MB as fast as the pseudo-terminal takes it
// /0: CPU (no probe), /1: UI latency (_NET_WM_PING round trips every 10 ms).
#include "bench/common/outside_run.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

namespace {

// A pseudo-terminal in raw mode; the tool opens the named end, the load writes the other.
class Pty {
public:
    Pty()
    {
        termios raw{};
        ::cfmakeraw(&raw);
        char name[256] = {};
        if (::openpty(&m_master, &m_slave, name, &raw, nullptr) != 0)
            return;
        ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
        ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);
        m_name = name;
    }
    ~Pty()
    {
        if (m_master >= 0)
            ::close(m_master);
        if (m_slave >= 0)
            ::close(m_slave);
    }
    const std::string& name() const { return m_name; }
    long write(const char* d, std::size_t n) const { return ::write(m_master, d, n); }

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_name;
};

// Until the tool holds the pseudo-terminal open (its window opens the port at first activation).
bool waitPortOpen(const outside::Child& child, const std::string& port)
{
    const auto start = std::chrono::steady_clock::now();
    const std::string fds = "/proc/" + std::to_string(child.pid()) + "/fd";
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(15)) {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(fds, ec)) {
            std::error_code linkError;
            if (std::filesystem::read_symlink(e.path(), linkError) == port)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void runSarvik(benchmark::State& state, const std::function<long long(const Pty&)>& play)
{
    Pty pty;
    if (pty.name().empty()) {
        state.SkipWithError("openpty failed");
        return;
    }
    outside::Load load;
    load.program = "sarvik";
    load.args = {"--port", pty.name()};
    load.prepare = [&](outside::Child& child) { return waitPortOpen(child, pty.name()); };
    load.play = [&] { return play(pty); };
    outside::run(state, load, state.range(0) == 1);
}

void Paced300B(benchmark::State& state)
{
    runSarvik(state, [](const Pty& p) {
        return outside::pacedWrite([&p](const char* d, std::size_t n) { return p.write(d, n); }, 300, 0.060,
                                   outside::loadSeconds(10.0));
    });
}
BENCHMARK(Paced300B)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void Paced1000B(benchmark::State& state)
{
    runSarvik(state, [](const Pty& p) {
        return outside::pacedWrite([&p](const char* d, std::size_t n) { return p.write(d, n); }, 1000, 0.010,
                                   outside::loadSeconds(10.0));
    });
}
BENCHMARK(Paced1000B)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void Burst1MB(benchmark::State& state)
{
    const long long total = outside::quickMode() ? 100 * 1024 : 1024 * 1024;
    runSarvik(state, [total](const Pty& p) {
        return outside::blast([&p](const char* d, std::size_t n) { return p.write(d, n); }, total, 4096);
    });
}
BENCHMARK(Burst1MB)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
