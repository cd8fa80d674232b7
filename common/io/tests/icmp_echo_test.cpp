// The ICMP echo frames: checksum, request layout and the reply decoder, which reads
// bytes from the outside (its fuzz target is fuzz/icmp_echo_fuzz.cpp).
#include "common/io/icmp_echo.h"

#include <gtest/gtest.h>

using namespace bb;

TEST(IcmpEcho, ChecksumAndRequestLayout)
{
    // RFC 1071 example: 00 01 F2 03 F4 F5 F6 F7 sums to DDF2, checksum 220D.
    const std::uint8_t sample[] = {0x00, 0x01, 0xF2, 0x03, 0xF4, 0xF5, 0xF6, 0xF7};
    EXPECT_EQ(icmp::InternetChecksum(sample), 0x220D);

    std::vector<std::uint8_t> payload(32, 0);
    payload[1] = 1;
    payload[2] = 2;
    const auto f = icmp::EncodeEchoRequest(0x1234, 7, payload);
    ASSERT_EQ(f.size(), 40u);
    EXPECT_EQ(f[0], 8);
    EXPECT_EQ(f[4], 0x12);
    EXPECT_EQ(f[7], 7);
    EXPECT_EQ(icmp::InternetChecksum(f), 0);  // a frame with its checksum sums to zero
}

TEST(IcmpEcho, DecodeReplyWithAndWithoutIpHeader)
{
    std::vector<std::uint8_t> reply{0, 0, 0, 0, 0xAB, 0xCD, 0, 9, 1, 2, 3};
    auto r = icmp::DecodeEchoReply(reply, false);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->identifier, 0xABCD);
    EXPECT_EQ(r->sequence, 9);
    EXPECT_EQ(r->payloadSize, 3u);

    std::vector<std::uint8_t> withIp(24, 0);
    withIp[0] = 0x46;  // IHL 6 words
    withIp.insert(withIp.end(), reply.begin(), reply.end());
    r = icmp::DecodeEchoReply(withIp, true);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->sequence, 9);

    // A request, a header that claims more than the frame holds, a short frame.
    std::vector<std::uint8_t> request = reply;
    request[0] = 8;
    EXPECT_FALSE(icmp::DecodeEchoReply(request, false));
    std::vector<std::uint8_t> lying{0x4F, 0, 0, 0};
    EXPECT_FALSE(icmp::DecodeEchoReply(lying, true));
    EXPECT_FALSE(icmp::DecodeEchoReply(std::span(reply.data(), 7), false));
}
