// Vanmir as the operator runs it (bench/common/outside_load.h): the program on a
// private X server as TCP server (--role server --start), its receive list in front
// (the page it starts with), this process the client:
//   Small16Bx100k  100 000 sends of 16 bytes with TCP_NODELAY, as fast as they go
//   Paced10kB      10 000 bytes every 10 ms for 10 s
//   Burst10MB      10 MB in one send
// /0: CPU (no probe), /1: UI latency (_NET_WM_PING round trips every 10 ms).
#include "bench/common/outside_run.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace {

sockaddr_in loopback(std::uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
}

// A loopback port free at the moment of asking.
std::uint16_t freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(0);
    socklen_t len = sizeof a;
    std::uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

// The client's socket: connects, retrying while the tool's listener is not up yet.
class Client {
public:
    ~Client() { close(); }
    bool connect(std::uint16_t port, bool noDelay)
    {
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(15)) {
            m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const int one = 1;
            if (noDelay)
                ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            const sockaddr_in a = loopback(port);
            if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0)
                return true;
            close();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    long send(const char* d, std::size_t n) const { return ::send(m_fd, d, n, MSG_NOSIGNAL); }
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

void runVanmir(benchmark::State& state, bool noDelay, const std::function<long long(const Client&)>& play)
{
    const std::uint16_t port = freePort();
    Client client;
    outside::Load load;
    load.program = "vanmir";
    load.args = {"--role", "server", "--protocol", "tcp", "--local-port", std::to_string(port), "--start",
                 "--no-store"};
    load.prepare = [&](outside::Child&) { return client.connect(port, noDelay); };
    load.play = [&] { return play(client); };
    load.finish = [&] { client.close(); };
    outside::run(state, load, state.range(0) == 1);
}

void Small16Bx100k(benchmark::State& state)
{
    const long long count = outside::quickMode() ? 10000 : 100000;
    runVanmir(state, true, [count](const Client& c) {
        return outside::blast([&c](const char* d, std::size_t n) { return c.send(d, n); }, 16 * count, 16);
    });
}
BENCHMARK(Small16Bx100k)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void Paced10kB(benchmark::State& state)
{
    runVanmir(state, false, [](const Client& c) {
        return outside::pacedWrite([&c](const char* d, std::size_t n) { return c.send(d, n); }, 10000, 0.010,
                                   outside::loadSeconds(10.0));
    });
}
BENCHMARK(Paced10kB)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void Burst10MB(benchmark::State& state)
{
    const long long total = outside::quickMode() ? 1024 * 1024 : 10 * 1024 * 1024;
    runVanmir(state, false, [total](const Client& c) {
        return outside::blast([&c](const char* d, std::size_t n) { return c.send(d, n); }, total,
                              static_cast<std::size_t>(total));
    });
}
BENCHMARK(Burst10MB)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
