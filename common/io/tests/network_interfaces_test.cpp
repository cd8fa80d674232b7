// The own-address order, and the adapter list against the loopback interface every
// machine (and every private network namespace) has.
#include "common/io/network_interfaces.h"

#include <gtest/gtest.h>

TEST(NetworkInterfaces, LoopbackLastIPv6Left)
{
    const QList<QHostAddress> interfaces = {QHostAddress("127.0.0.1"), QHostAddress("::1"),
                                            QHostAddress("192.168.0.5"), QHostAddress("fe80::1"),
                                            QHostAddress("10.1.2.3")};
    EXPECT_EQ(bb::NetworkInterfaces::ownIpv4AddressesInOrder(interfaces),
              (QStringList{"192.168.0.5", "10.1.2.3", "127.0.0.1"}));
}

TEST(NetworkInterfaces, LoopbackAdapterCarriesItsAddress)
{
    bool found = false;
    for (const bb::NetworkAdapter& a : bb::NetworkInterfaces::adapters()) {
        if (!a.loopback || !a.up)
            continue;
        found = true;
        EXPECT_TRUE(a.ipv4.contains("127.0.0.1")) << a.name.toStdString();
    }
    if (!found)
        GTEST_SKIP() << "no loopback interface up";
    EXPECT_EQ(bb::NetworkInterfaces::ownIpv4Addresses().last(), "127.0.0.1");
}
