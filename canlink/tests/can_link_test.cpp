// The link around the parser and encoder: closed port, monitor order, event order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "canlink/core/can_link.h"
#include "common/testing/test_bytes.h"

using namespace canlink;
using bb::test::Hex;

namespace {

// Records writes and events in one log, so their order shows.
struct Fixture {
    std::vector<std::string> log;
    std::vector<std::uint8_t> written;
    CanLink link{[this](std::span<const std::uint8_t> b) {
        written.insert(written.end(), b.begin(), b.end());
        log.push_back("write");
    }};
    Fixture()
    {
        link.setOnReceive([this](const TCANMessage& m) { log.push_back("receive " + std::to_string(m.ID)); });
        link.setOnMonitor([this](const TCANMessage& m) { log.push_back("monitor " + std::to_string(m.ID)); });
    }
};

}  // namespace

TEST(CanLink, ClosedPortSendsNothingAndMonitorsNothing)
{
    Fixture f;
    f.link.setMonitoring(true);
    EXPECT_EQ(f.link.state(), "Port not open");
    EXPECT_FALSE(f.link.sendMessage(makeMessage(0x201, {1})));
    EXPECT_TRUE(f.log.empty());
    EXPECT_TRUE(f.written.empty());
}

TEST(CanLink, MonitorFiresBeforeTheBytesAreWritten)
{
    Fixture f;
    f.link.setPortOpen(true);
    EXPECT_EQ(f.link.state(), "Port open");
    f.link.setMonitoring(true);
    EXPECT_TRUE(f.link.sendMessage(makeMessage(0x000, {0x01, 0x00})));
    EXPECT_EQ(f.log, (std::vector<std::string>{"monitor 0", "write"}));
    EXPECT_EQ(f.written, Hex("04 00 00 01 00"));

    f.log.clear();
    f.link.setMonitoring(false);
    EXPECT_TRUE(f.link.sendMessage(makeMessage(0x601, {})));
    EXPECT_EQ(f.log, (std::vector<std::string>{"write"}));
}

TEST(CanLink, EachReceivedFrameGoesToReceiveThenMonitor)
{
    Fixture f;
    f.link.setPortOpen(true);
    f.link.setMonitoring(true);
    const auto read = Hex("03 01 85 11  02 07 05");
    EXPECT_EQ(f.link.onRead(read).frames, 2u);
    EXPECT_EQ(f.log, (std::vector<std::string>{"receive 389", "monitor 389", "receive 1797", "monitor 1797"}));

    f.log.clear();
    f.link.setMonitoring(false);
    const auto one = Hex("02 07 05");
    f.link.onRead(one);
    EXPECT_EQ(f.log, (std::vector<std::string>{"receive 1797"}));
}

TEST(CanLink, CloseKeepsTheParserStateUntilReset)
{
    Fixture f;
    f.link.setPortOpen(true);
    const auto half = Hex("03 01");
    f.link.onRead(half);
    f.link.setPortOpen(false);
    EXPECT_EQ(f.link.parser().counter(), 2u);
    f.link.setPortOpen(true);
    f.link.resetReceiver();
    EXPECT_EQ(f.link.parser().counter(), 0u);
}
