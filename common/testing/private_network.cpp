/*
 * Moves the process into a fresh Linux network namespace and brings its loopback up, then records
 * success in an environment variable that inPrivateNetwork reads back, so child processes inherit
 * the answer.
 */
#include "common/testing/private_network.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef __linux__
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace bb::test {

namespace {
constexpr const char* kFlag = "BUSBENCH_PRIVATE_NET";
}

bool enterPrivateNetwork()
{
#ifdef __linux__
    if (::unshare(CLONE_NEWNET) != 0) {
        std::fprintf(stderr, "note: no private network namespace (needs CAP_SYS_ADMIN); using the host loopback\n");
        return false;
    }
    // A new namespace starts with its loopback down.
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return false;
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    // The current flags are fetched first so that setting IFF_UP keeps every other flag, and the
    // set runs only if that fetch succeeded.
    bool ok = ::ioctl(fd, SIOCGIFFLAGS, &ifr) == 0;
    ifr.ifr_flags |= IFF_UP;
    ok = ok && ::ioctl(fd, SIOCSIFFLAGS, &ifr) == 0;
    ::close(fd);
    if (ok)
        ::setenv(kFlag, "1", 1);
    return ok;
#else
    std::fprintf(stderr, "note: no private network namespace on this platform; using the host loopback\n");
    return false;
#endif
}

bool inPrivateNetwork()
{
    const char* v = std::getenv(kFlag);
    return v && std::strcmp(v, "1") == 0;
}

}  // namespace bb::test
