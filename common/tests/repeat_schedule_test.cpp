// The repeat schedule under the two timer styles: a timer at the interval itself
// (Vanmir) and one 50 ms timer counting ticks, with a double send and conditions
// (Sarvik's table, written here as rules to show they fit).
#include "common/core/list_columns.h"
#include "common/core/repeat_schedule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace bb;

namespace {

RepeatRules timerPerInterval()
{
    return {{{"   20 ms", 20}, {" 100 ms", 100}, {"1000 ms", 1000}}, 2};
}

RepeatRules fixedTick()
{
    RepeatRules r;
    r.intervals = {{"25 ms", 50, 1, 2}, {"50 ms", 50, 1, 1}, {"100 ms", 50, 2, 1}, {"1000 ms", 50, 20, 1}};
    r.defaultIndex = 3;
    r.needLinkOpen = true;
    r.needOutputQueueEmpty = true;
    r.needHistory = true;
    return r;
}

std::vector<int> ticks(RepeatSchedule& s, int n, const RepeatConditions& c = {})
{
    std::vector<int> out;
    for (int i = 0; i < n; ++i)
        out.push_back(s.onTick(c));
    return out;
}

}  // namespace

TEST(RepeatSchedule, TimerPerIntervalSendsOnceAtEveryTickWhileOnWhatever)
{
    RepeatSchedule s(timerPerInterval());
    EXPECT_EQ(s.interval().caption, "1000 ms");
    EXPECT_EQ(s.interval().tickMs, 1000);
    EXPECT_EQ(ticks(s, 2), (std::vector<int>{0, 0}));  // off
    s.toggle();
    // No condition asked for: not connected and no history still send.
    EXPECT_EQ(ticks(s, 3, {false, false, 0}), (std::vector<int>{1, 1, 1}));
    s.selectInterval(0);
    EXPECT_EQ(s.interval().tickMs, 20);
    s.selectInterval(7);  // outside the list: kept
    EXPECT_EQ(s.intervalIndex(), 0u);
    s.toggle();
    EXPECT_EQ(ticks(s, 1), std::vector<int>{0});
}

TEST(RepeatSchedule, FixedTickCountsPeriodsSendsTwiceAt25MsAndWaitsForConditions)
{
    RepeatSchedule s(fixedTick());
    s.setOn(true);
    const RepeatConditions ok{true, true, 1};
    std::vector<int> second = ticks(s, 20, ok);
    EXPECT_EQ(second.back(), 1);
    EXPECT_EQ(std::count(second.begin(), second.end(), 1), 1);

    s.selectInterval(0);  // 25 ms: two telegrams each 50 ms tick
    EXPECT_EQ(ticks(s, 2, ok), (std::vector<int>{2, 2}));
    s.selectInterval(2);  // 100 ms: every second tick
    EXPECT_EQ(ticks(s, 4, ok), (std::vector<int>{0, 1, 0, 1}));

    // A period that finds a condition unmet sends nothing; the next one counts anew.
    for (const RepeatConditions& unmet : {RepeatConditions{false, true, 1}, RepeatConditions{true, false, 1},
                                          RepeatConditions{true, true, 0}}) {
        EXPECT_EQ(ticks(s, 2, unmet), (std::vector<int>{0, 0}));
        EXPECT_EQ(s.tickCounter(), 0);
    }
}

TEST(RepeatSchedule, SwitchToAShorterPeriodPastItsCountSendsAtTheNextTick)
{
    RepeatSchedule s(fixedTick());
    s.setOn(true);
    ticks(s, 10, {true, true, 1});
    EXPECT_EQ(s.tickCounter(), 10);
    s.selectInterval(2);  // period 2, counter already past it
    EXPECT_EQ(s.onTick({true, true, 1}), 1);
    EXPECT_EQ(s.tickCounter(), 0);
}

TEST(NextHistoryIndex, WalksTheHistoryAndWrapsToTheFirst)
{
    struct Case {
        int current;
        std::size_t size;
        int next;
    };
    for (const Case& c : {Case{-1, 3, 0}, Case{0, 3, 1}, Case{1, 3, 2}, Case{2, 3, 0}, Case{5, 3, 0},
                          Case{-1, 0, -1}, Case{0, 1, 0}})
        EXPECT_EQ(NextHistoryIndex(c.current, c.size), c.next) << c.current << " of " << c.size;
}

TEST(TelegramColumnWidths, TenthsTrimmedAndSevenths)
{
    // 700 pixels, time column 100: w = 60.
    EXPECT_EQ(TelegramColumnWidths(700, 100, {10, true}), (std::array<int, 4>{100, 59, 119, 418}));
    // w = 600 div 7 = 85; the ASCII column takes the remainder.
    EXPECT_EQ(TelegramColumnWidths(700, 100, {7, false}), (std::array<int, 4>{100, 85, 170, 345}));
    // Narrower than the time column: the rest shrinks, the sum stays the list width less 4.
    const auto narrow = TelegramColumnWidths(80, 100, {10, true});
    EXPECT_EQ(narrow[0] + narrow[1] + narrow[2] + narrow[3], 80 - 4);
}
