// The master's waits on a clock driven by hand: the poll, the line watch, StopConn's
// wait for the Closed indication with its ten-second give-up, and the close waited
// for before the driver stops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "profibus/core/master_schedule.h"

namespace tolvik {
namespace {

using namespace std::chrono_literals;

struct Schedule : ::testing::Test {
    MasterSchedule schedule;

    // What is due, in order: "poll", "line", "destroy", "close"; "+gave-up" when the
    // wait ran out.
    std::vector<std::string> taken()
    {
        std::vector<std::string> out;
        while (const auto e = schedule.takeEvent()) {
            static const char* const names[] = {"poll", "line", "destroy", "close"};
            out.push_back(std::string(names[int(e->kind)]) + (e->gaveUp ? "+gave-up" : ""));
        }
        return out;
    }
    std::vector<std::string> at(Millis now)
    {
        schedule.onTime(now);
        return taken();
    }
    using Due = std::vector<std::string>;
};

TEST_F(Schedule, ThePollComesEveryPeriodWithoutDriftAndStopsWhenStopped)
{
    EXPECT_EQ(schedule.nextDeadline(), std::nullopt);
    schedule.startPolling(0ms);
    EXPECT_TRUE(schedule.polling());
    EXPECT_EQ(schedule.nextDeadline(), 100ms);
    EXPECT_EQ(at(99ms), Due{});
    EXPECT_EQ(at(100ms), Due{"poll"});
    EXPECT_EQ(schedule.nextDeadline(), 200ms);
    // A late turn does not shift the ticks after it; one far behind starts afresh.
    EXPECT_EQ(at(230ms), Due{"poll"});
    EXPECT_EQ(schedule.nextDeadline(), 300ms);
    EXPECT_EQ(at(1000ms), Due{"poll"});
    EXPECT_EQ(schedule.nextDeadline(), 1100ms);
    // Asked again while it runs: the period is kept.
    schedule.startPolling(1050ms);
    EXPECT_EQ(schedule.nextDeadline(), 1100ms);
    schedule.stopPolling();
    EXPECT_FALSE(schedule.polling());
    EXPECT_EQ(schedule.nextDeadline(), std::nullopt);
    EXPECT_EQ(at(5000ms), Due{});
}

TEST_F(Schedule, TheLineWatchRunsBesideThePollAndTheEarliestWaitIsAskedFor)
{
    schedule.startLineWatch(0ms);
    EXPECT_EQ(schedule.nextDeadline(), 1000ms);
    schedule.startPolling(950ms);
    EXPECT_EQ(schedule.nextDeadline(), 1000ms);
    EXPECT_EQ(at(1000ms), Due{"line"});
    EXPECT_EQ(schedule.nextDeadline(), 1050ms);
    EXPECT_EQ(at(2000ms), (Due{"poll", "line"}));
    schedule.stopLineWatch();
    schedule.stopPolling();
    EXPECT_EQ(schedule.nextDeadline(), std::nullopt);
}

TEST_F(Schedule, StopConnGivesUpAfterTenSecondsWithoutTheClosedIndication)
{
    ASSERT_TRUE(schedule.beginStopConn(false, 500ms));
    EXPECT_TRUE(schedule.stopConnWaiting());
    EXPECT_EQ(schedule.nextDeadline(), 10500ms);
    // Nothing happens for almost ten seconds, and a second StopConn is refused.
    EXPECT_EQ(at(5000ms), Due{});
    EXPECT_FALSE(schedule.beginStopConn(false, 5000ms));
    EXPECT_FALSE(schedule.beginStopConn(true, 5000ms));
    EXPECT_EQ(at(10499ms), Due{});
    EXPECT_EQ(at(10500ms), Due{"destroy+gave-up"});
    EXPECT_FALSE(schedule.stopConnWaiting());
    EXPECT_EQ(schedule.nextDeadline(), std::nullopt);
    // An indication after the give-up destroys nothing twice.
    schedule.onClosedIndication();
    EXPECT_EQ(taken(), Due{});
    EXPECT_TRUE(schedule.beginStopConn(false, 11000ms));
}

TEST_F(Schedule, StopConnEndsOnTheClosedIndicationOrAtOnceWhenItCameBefore)
{
    ASSERT_TRUE(schedule.beginStopConn(false, 0ms));
    EXPECT_EQ(at(3000ms), Due{});
    schedule.onClosedIndication();
    EXPECT_EQ(taken(), Due{"destroy"});
    EXPECT_FALSE(schedule.stopConnWaiting());
    EXPECT_EQ(at(10000ms), Due{});

    ASSERT_TRUE(schedule.beginStopConn(true, 20000ms));
    EXPECT_EQ(taken(), Due{"destroy"});
    EXPECT_FALSE(schedule.stopConnWaiting());
    EXPECT_EQ(schedule.nextDeadline(), std::nullopt);

    // An indication with no StopConn waiting, then a cancelled wait: nothing is destroyed.
    schedule.onClosedIndication();
    ASSERT_TRUE(schedule.beginStopConn(false, 30000ms));
    schedule.cancelStopConn();
    EXPECT_EQ(at(50000ms), Due{});
}

TEST_F(Schedule, TheCloseEndsOnItsOwnJobsResultOrAfterTheCloseWait)
{
    schedule.beginCloseWait(7, 0ms);
    EXPECT_TRUE(schedule.closeWaiting());
    EXPECT_EQ(schedule.nextDeadline(), 2000ms);
    schedule.onCloseResult(6);  // another close's result
    EXPECT_EQ(at(1999ms), Due{});
    schedule.onCloseResult(7);
    EXPECT_EQ(taken(), Due{"close"});
    EXPECT_FALSE(schedule.closeWaiting());
    EXPECT_EQ(at(5000ms), Due{});

    schedule.beginCloseWait(8, 6000ms);
    EXPECT_EQ(at(7999ms), Due{});
    EXPECT_EQ(at(8000ms), Due{"close+gave-up"});
    schedule.onCloseResult(8);  // too late: the driver has stopped already
    EXPECT_EQ(taken(), Due{});

    schedule.beginCloseWait(9, 9000ms);
    schedule.cancelCloseWait();
    EXPECT_EQ(at(12000ms), Due{});
}

}  // namespace
}  // namespace tolvik
