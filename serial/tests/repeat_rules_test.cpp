// Sarvik's repeat rules on the common schedule: the timing of each interval and
// the send conditions, tick by tick.
#include <gtest/gtest.h>

#include <vector>

#include "serial/core/repeat_rules.h"

namespace {

using namespace sarvik;
using bb::RepeatConditions;
using bb::RepeatSchedule;

const RepeatConditions kReady{true, true, 1};

std::size_t indexOf(bool fb, const std::string& caption)
{
    const auto list = SarvikRepeatRules(fb).intervals;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].caption == caption)
            return i;
    ADD_FAILURE() << caption;
    return 0;
}

// Sends over `ticks` ticks, as a list of (tick number, count).
std::vector<std::pair<int, int>> drive(RepeatSchedule& s, int ticks, const RepeatConditions& c = kReady)
{
    std::vector<std::pair<int, int>> out;
    for (int t = 1; t <= ticks; ++t)
        if (int n = s.onTick(c))
            out.emplace_back(t, n);
    return out;
}

TEST(SarvikRepeatRules, IntervalTable)
{
    struct Case { const char* caption; int firstTick; int sends; };
    for (const Case& c : {Case{"25 ms", 1, 2}, Case{"50 ms", 1, 1}, Case{"100 ms", 2, 1}, Case{"200 ms", 4, 1},
                          Case{"500 ms", 10, 1}, Case{"1000 ms", 20, 1}}) {
        RepeatSchedule s(SarvikRepeatRules(false));
        s.selectInterval(indexOf(false, c.caption));
        s.setOn(true);
        EXPECT_EQ(s.interval().tickMs, 50) << c.caption;  // one timer for every interval
        const auto sends = drive(s, 40);
        ASSERT_FALSE(sends.empty()) << c.caption;
        EXPECT_EQ(sends[0].first, c.firstTick) << c.caption;
        EXPECT_EQ(sends[0].second, c.sends) << c.caption;
        EXPECT_EQ(sends.size(), static_cast<std::size_t>(40 / c.firstTick)) << c.caption;
    }
}

TEST(SarvikRepeatRules, StartsOffAt1000msAndTheSecondBuildHasNo25ms)
{
    RepeatSchedule s(SarvikRepeatRules(false));
    EXPECT_FALSE(s.isOn());
    EXPECT_EQ(s.interval().caption, "1000 ms");
    EXPECT_TRUE(drive(s, 100).empty());

    const auto fb = SarvikRepeatRules(true).intervals;
    ASSERT_EQ(fb.size(), 5u);
    EXPECT_EQ(fb.front().caption, "50 ms");
    RepeatSchedule f(SarvikRepeatRules(true));
    EXPECT_EQ(f.interval().caption, "1000 ms");
    EXPECT_EQ(f.interval().periodTicks, 20);
}

TEST(SarvikRepeatRules, PeriodPassesWithoutSendWhenPortClosedBusyOrHistoryEmpty)
{
    for (const RepeatConditions& blocked :
         {RepeatConditions{false, true, 3}, RepeatConditions{true, false, 3}, RepeatConditions{true, true, 0}}) {
        RepeatSchedule s(SarvikRepeatRules(false));
        s.selectInterval(indexOf(false, "100 ms"));
        s.setOn(true);
        EXPECT_TRUE(drive(s, 2, blocked).empty());
        EXPECT_EQ(s.tickCounter(), 0);  // the period has passed
        EXPECT_EQ(s.onTick(kReady), 0);  // next chance one full period later
        EXPECT_EQ(s.onTick(kReady), 1);
    }
}

TEST(SarvikRepeatRules, ShorterIntervalAfterALongCountUpStillSends)
{
    RepeatSchedule s(SarvikRepeatRules(false));
    s.setOn(true);
    drive(s, 15);
    EXPECT_EQ(s.tickCounter(), 15);
    s.selectInterval(indexOf(false, "100 ms"));
    EXPECT_EQ(s.onTick(kReady), 1);
    EXPECT_EQ(s.tickCounter(), 0);
}

TEST(SarvikRepeatRules, IncrementWalksTheHistoryAndWraps)
{
    int current = -1;
    std::vector<int> walked;
    for (int i = 0; i < 41; ++i) {
        current = bb::NextHistoryIndex(current, 20);
        walked.push_back(current);
    }
    for (int i = 0; i < 41; ++i)
        EXPECT_EQ(walked[i], i % 20);
    EXPECT_EQ(bb::NextHistoryIndex(-1, 0), -1);
    EXPECT_EQ(bb::NextHistoryIndex(5, 3), 0);  // a stale selection past the end starts again
}

}  // namespace
