// Tests of IcmpPinger against the loopback host (the frames: icmp_echo_test.cpp).
#include "common/io/icmp_echo.h"
#include "common/io/icmp_pinger.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace bb;

TEST(IcmpPinger, StandardPayload)
{
    const QByteArray payload = IcmpPinger::standardPayload();
    ASSERT_EQ(payload.size(), 32);
    EXPECT_EQ(payload.left(4), QByteArray::fromHex("00010200"));
    EXPECT_EQ(payload.mid(3), QByteArray(29, '\0'));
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
