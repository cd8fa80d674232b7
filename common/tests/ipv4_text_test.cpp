// The lenient and the strict IPv4 text readings.
#include <gtest/gtest.h>

#include "common/core/ipv4_text.h"

TEST(Ipv4Text, LenientReadingTakesWhatAnOperatorTyped)
{
    EXPECT_EQ(bb::IpToLong("192.168.1.20"), 0xC0A80114u);
    EXPECT_EQ(bb::IpToLong(" 192.168.001.020 "), 0xC0A80114u);
    EXPECT_EQ(bb::IpToLong("10.x1.2.3"), 0x0A010203u);
    EXPECT_EQ(bb::IpToLong("DAddr"), 0u);
    EXPECT_EQ(bb::IpToLong("1.2.3.4.5"), 0x01020304u);
    EXPECT_EQ(bb::IpToLong("1.2"), 0x01020000u);
    EXPECT_EQ(bb::IpToLong("300.0.0.1"), 0x2C000001u);  // a group keeps its low byte
    EXPECT_EQ(bb::LongToIp(0xC0A80114u), "192.168.1.20");
    EXPECT_EQ(bb::LongToIp(0xFFFFFFFFu), "255.255.255.255");
    EXPECT_FALSE(bb::SameNetwork24(bb::IpToLong("192.168.1.20"), bb::IpToLong("192.168.2.5")));
    EXPECT_TRUE(bb::SameNetwork24(bb::IpToLong("192.168.1.20"), bb::IpToLong("192.168.1.5")));
}

TEST(Ipv4Text, StrictReadingRefusesAnythingButFourOctets)
{
    EXPECT_EQ(bb::ParseIpv4("127.0.0.1"), 0x7F000001u);
    EXPECT_EQ(bb::ParseIpv4(" 10.0.0.255\t"), 0x0A0000FFu);
    EXPECT_EQ(bb::ParseIpv4("255.255.255.255"), 0xFFFFFFFFu);
    EXPECT_EQ(bb::ParseIpv4("001.002.003.004"), 0x01020304u);
    for (const char* bad : {"", "127.0.0", "127.0.0.1.5", "256.0.0.1", "a.b.c.d", "1..2.3", "localhost", "1.2.3.0004",
                            "1.2.3.-4", "1.2.3.4.", " . . . "})
        EXPECT_FALSE(bb::ParseIpv4(bad).has_value()) << bad;
}
