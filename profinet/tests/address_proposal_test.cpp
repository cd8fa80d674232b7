// The address proposal on a hand-driven clock: a pause before each probe, the first
// silent address proposed, .255 never probed, and outcomes of forgotten probes
// ignored.
#include "profinet/core/address_proposal.h"

#include <gtest/gtest.h>

#include <vector>

using namespace std::chrono_literals;
using holvast::AddressProposal;
using Kind = AddressProposal::Event::Kind;

namespace {

std::vector<AddressProposal::Event> Take(AddressProposal& p)
{
    std::vector<AddressProposal::Event> out;
    while (auto e = p.events().take())
        out.push_back(*e);
    return out;
}

constexpr std::uint32_t Ip(int a, int b, int c, int d) { return std::uint32_t(a << 24 | b << 16 | c << 8 | d); }

}  // namespace

TEST(AddressProposal, ProbesOneAddressAtATimeAndProposesTheFirstSilentOne)
{
    AddressProposal p(1000ms);
    p.start(Ip(192, 168, 0, 10), 0ms);
    p.onTime(999ms);
    EXPECT_TRUE(Take(p).empty()) << "nothing before the pause has passed";
    p.onTime(1000ms);
    auto e = Take(p);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].kind, Kind::Probe);
    EXPECT_EQ(e[0].address, Ip(192, 168, 0, 11));
    EXPECT_FALSE(p.nextDeadline()) << "no second probe while one is out";

    p.echoDone(e[0].probe, true, 1300ms);  // .11 is taken
    EXPECT_EQ(p.nextDeadline(), 2300ms);
    p.onTime(2300ms);
    e = Take(p);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].address, Ip(192, 168, 0, 12));
    p.echoDone(e[0].probe, false, 3300ms);
    e = Take(p);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].kind, Kind::Proposed);
    EXPECT_EQ(e[0].address, Ip(192, 168, 0, 12));
    EXPECT_FALSE(p.nextDeadline());
}

TEST(AddressProposal, StopsBelow255AndWithoutAnOwnAddress)
{
    AddressProposal p(10ms);
    p.start(Ip(10, 0, 0, 253), 0ms);
    p.onTime(10ms);
    auto e = Take(p);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].address, Ip(10, 0, 0, 254));
    p.echoDone(e[0].probe, true, 12ms);
    p.onTime(22ms);
    e = Take(p);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].kind, Kind::NoneFree) << ".255 is never probed";
    EXPECT_FALSE(p.nextDeadline());

    p.start(0, 30ms);
    EXPECT_FALSE(p.nextDeadline()) << "no own address: nothing to probe";
}

TEST(AddressProposal, AnOutcomeOfAForgottenProbeIsIgnored)
{
    AddressProposal p(10ms);
    p.start(Ip(10, 0, 0, 1), 0ms);
    p.onTime(10ms);
    const int first = Take(p).at(0).probe;
    p.start(Ip(10, 0, 1, 1), 11ms);  // another adapter chosen meanwhile
    p.echoDone(first, false, 12ms);
    EXPECT_TRUE(Take(p).empty()) << "the old adapter's silence proposes nothing";
    p.onTime(21ms);
    const auto e = Take(p);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].address, Ip(10, 0, 1, 2));
    p.echoDone(e[0].probe, false, 22ms);
    EXPECT_EQ(Take(p).at(0).address, Ip(10, 0, 1, 2));
}
