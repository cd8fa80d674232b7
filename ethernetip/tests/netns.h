// Moves the test process into a network namespace of its own when it may: only a
// loopback interface, gone when the process ends, so the fixed EtherNet/IP ports
// 44818 and 2222 clash with nothing on the machine. Without the privilege the tests
// use the machine's loopback interface.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace gristel::test {

inline bool EnterPrivateNetwork()
{
    if (::unshare(CLONE_NEWNET) != 0) {
        std::fprintf(stderr, "note: no private network namespace (needs CAP_SYS_ADMIN); using the host loopback\n");
        return false;
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return false;
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ::ioctl(fd, SIOCGIFFLAGS, &ifr) == 0;
    ifr.ifr_flags |= IFF_UP;
    ok = ok && ::ioctl(fd, SIOCSIFFLAGS, &ifr) == 0;
    ::close(fd);
    if (ok)
        ::setenv("GRISTEL_PRIVATE_NET", "1", 1);  // tests that capture traffic check this
    return ok;
}

}  // namespace gristel::test
