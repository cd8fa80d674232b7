// Tests of the ICMP echo frames and of IcmpPinger against the loopback host.
#include "common/io/icmp_echo.h"
#include "common/io/icmp_pinger.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace bb;

TEST(IcmpEcho, ChecksumAndRequestLayout)
{
    // RFC 1071 example: 00 01 F2 03 F4 F5 F6 F7 sums to DDF2, checksum 220D.
    const std::uint8_t sample[] = {0x00, 0x01, 0xF2, 0x03, 0xF4, 0xF5, 0xF6, 0xF7};
    EXPECT_EQ(icmp::InternetChecksum(sample), 0x220D);

    const QByteArray payload = IcmpPinger::standardPayload();
    ASSERT_EQ(payload.size(), 32);
    EXPECT_EQ(payload.left(4), QByteArray::fromHex("00010200"));
    const auto f = icmp::EncodeEchoRequest(0x1234, 7, std::span(reinterpret_cast<const std::uint8_t*>(payload.data()), 32));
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

namespace {

PingResult runPing(IcmpPinger& p, const QString& host, int timeoutMs = 1000)
{
    QSignalSpy spy(&p, &IcmpPinger::finished);
    p.ping(host, IcmpPinger::standardPayload(), timeoutMs);
    EXPECT_EQ(spy.count(), 0) << "finished was emitted inside ping()";
    if (!spy.wait(timeoutMs + 2000))
        ADD_FAILURE() << "no finished signal";
    if (spy.isEmpty())
        return {};
    EXPECT_EQ(spy.count(), 1);
    return spy.takeFirst().at(0).value<PingResult>();
}

}  // namespace

TEST(IcmpPinger, LoopbackRepliesThroughWhicheverSocketOpens)
{
    IcmpPinger p;
    const PingResult r = runPing(p, "127.0.0.1");
    if (!r.error.isEmpty())
        GTEST_SKIP() << "no ICMP socket here: " << r.error.toStdString();
    EXPECT_TRUE(r.ok);
    EXPECT_GE(r.rttMs, 0);
    EXPECT_LT(r.rttMs, 1000);
    // A second ping on the same object works as well.
    EXPECT_TRUE(runPing(p, "127.0.0.1").ok);
}

TEST(IcmpPinger, EachSocketKindEitherRepliesOrSaysWhyItCannotOpen)
{
    for (auto mode : {IcmpPinger::Mode::DatagramOnly, IcmpPinger::Mode::RawOnly}) {
        IcmpPinger p;
        p.setMode(mode);
        const PingResult r = runPing(p, "127.0.0.1");
        if (r.error.isEmpty())
            EXPECT_TRUE(r.ok) << int(mode);
        else
            EXPECT_TRUE(r.error.contains(mode == IcmpPinger::Mode::RawOnly ? "raw" : "datagram")) << r.error.toStdString();
    }
}

TEST(IcmpPinger, TextThatIsNoDottedAddressGetsNoReply)
{
    IcmpPinger p;
    for (const char* host : {"", "localhost", "127.0.0", "300.1.1.1"}) {
        const PingResult r = runPing(p, host);
        EXPECT_FALSE(r.ok) << host;
        EXPECT_TRUE(r.error.isEmpty()) << host;
    }
}

TEST(IcmpPinger, RequestThatCannotBeSentGetsNoReply)
{
    // Without SO_BROADCAST Linux refuses to send to the broadcast address, so the
    // request fails at sendto; runPing checks the result still comes later, from
    // the event loop.
    IcmpPinger p;
    const PingResult r = runPing(p, "255.255.255.255", 300);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(p.busy());
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
