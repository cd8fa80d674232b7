// Test main for Gristel's socket tests: when the process may, it moves into a network
// namespace of its own (only a loopback interface, gone when the process ends), so
// the fixed EtherNet/IP ports 44818 and 2222 clash with nothing on the machine.
// Without the privilege the tests run on the machine's loopback interface.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool enterPrivateNetwork()
{
    if (::unshare(CLONE_NEWNET) != 0)
        return false;
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return false;
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ::ioctl(fd, SIOCGIFFLAGS, &ifr) == 0;
    ifr.ifr_flags |= IFF_UP;
    ok = ok && ::ioctl(fd, SIOCSIFFLAGS, &ifr) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!enterPrivateNetwork())
        std::fprintf(stderr, "note: no private network namespace (needs CAP_SYS_ADMIN); using the host loopback\n");
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
