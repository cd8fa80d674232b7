// A first outside measurement of the newer tools' windows (bench/common/outside_load.h),
// each the real program on a private X server against its simulator, its default page
// in front:
//   MurvanePoll250  Murvane polling one can-sim DeviceNet slave (250 bytes each way,
//                   36 fragments each way per poll) over a pseudo-terminal paced as a
//                   38400 bit/s converter line, for 10 s
// /0: CPU over the 10 s (the bus cycle never lets the tool fall idle), /1: UI latency.
// No byte count: these tools write no receive tally; frames_on_bus (from the
// simulator's capture) shows the bus was busy during the measured time.
#include "bench/common/outside_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

// A simulator as a child process; its first line on stdout names the device to open.
class Simulator {
public:
    explicit Simulator(const std::string& program, const std::vector<std::string>& args)
    {
        int out[2];
        if (::pipe(out) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::dup2(out[1], 1);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 2);
            ::close(out[0]);
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        m_out = out[0];
        char c = 0;
        while (::read(m_out, &c, 1) == 1 && c != '\n')
            m_device += c;
    }
    ~Simulator()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0)
            ::close(m_out);
    }
    const std::string& device() const { return m_device; }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_device;
};

// CAN frames in a SocketCAN pcap file: a 24-byte file header, then 16 bytes of record
// header and a 16-byte frame each.
long long pcapFrames(const std::string& file)
{
    std::error_code ec;
    const auto size = static_cast<long long>(std::filesystem::file_size(file, ec));
    return ec || size < 24 ? 0 : (size - 24) / 32;
}

// Until the tool holds `device` open.
bool waitOpen(const outside::Child& child, const std::string& device)
{
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(15)) {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(child.pid()) + "/fd", ec)) {
            std::error_code linkError;
            if (std::filesystem::read_symlink(e.path(), linkError) == device)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void MurvanePoll250(benchmark::State& state)
{
    const std::string pcap = std::filesystem::temp_directory_path() / ("murvane-outside-" + std::to_string(::getpid()) + ".pcap");
    Simulator sim(outside::binDir() + "/can-sim", {"--dn-slave", "5:250:250", "--slow", "--quiet", "--pcap", pcap});
    if (sim.device().empty()) {
        state.SkipWithError("can-sim did not start");
        return;
    }
    outside::Load load;
    load.program = "murvane";
    load.args = {"--port", sim.device(), "--mac", "5", "--no-store"};
    load.steady = true;
    load.tallied = false;
    load.prepare = [&](outside::Child& child) { return waitOpen(child, sim.device()); };
    long long framesAtStart = 0;
    long long framesAtEnd = 0;
    load.play = [&] {
        framesAtStart = pcapFrames(pcap);
        std::this_thread::sleep_for(std::chrono::duration<double>(outside::loadSeconds(10.0)));
        framesAtEnd = pcapFrames(pcap);
        return 0LL;
    };
    outside::run(state, load, state.range(0) == 1);
    std::filesystem::remove(pcap);
    state.counters["frames_on_bus"] = static_cast<double>(framesAtEnd - framesAtStart);
    if (framesAtEnd == framesAtStart)
        state.SkipWithError("no frame went over the bus");
}
BENCHMARK(MurvanePoll250)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
