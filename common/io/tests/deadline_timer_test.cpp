// DeadlineTimer on a real event loop against a fake engine whose deadlines the test
// sets: it fires once the deadline has come (never before), re-arms for an earlier
// deadline, fires at once for one that has passed, and stops when there is none.
#include "common/io/deadline_timer.h"

#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

struct FakeEngine {
    std::optional<bb::Millis> deadline;
    std::vector<bb::Millis> calls;
    // Like an engine, a deadline that has been served is gone.
    void onTime(bb::Millis now)
    {
        calls.push_back(now);
        if (deadline && now >= *deadline)
            deadline.reset();
    }
};

}  // namespace

TEST(DeadlineTimer, FiresAtTheDeadlineAndStopsWithoutOne)
{
    FakeEngine e;
    bb::DeadlineTimer t([&] { return e.deadline; }, [&](bb::Millis now) { e.onTime(now); });
    t.rearm();
    EXPECT_FALSE(t.armed());

    const bb::Millis start = bb::DeadlineTimer::now();
    e.deadline = start + 30ms;
    t.rearm();
    EXPECT_TRUE(t.armed());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !e.calls.empty(); }, 2000));
    EXPECT_GE(e.calls.front(), start + 30ms);
    EXPECT_FALSE(t.armed());  // served: nothing left to wait for
    QTest::qWait(50);
    EXPECT_EQ(e.calls.size(), 1u);
}

TEST(DeadlineTimer, RearmMovesToTheEngineDeadline)
{
    FakeEngine e;
    bb::DeadlineTimer t([&] { return e.deadline; }, [&](bb::Millis now) { e.onTime(now); });
    const bb::Millis start = bb::DeadlineTimer::now();
    e.deadline = start + 5000ms;
    t.rearm();
    e.deadline = start + 20ms;  // an earlier deadline after the next call
    t.rearm();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !e.calls.empty(); }, 2000));
    EXPECT_LT(e.calls.front(), start + 2000ms);

    e.deadline = bb::DeadlineTimer::now() - 100ms;  // already passed: at once
    t.rearm();
    ASSERT_TRUE(QTest::qWaitFor([&] { return e.calls.size() == 2; }, 500));
    e.deadline = bb::DeadlineTimer::now() + 20ms;
    t.rearm();
    e.deadline.reset();  // the engine no longer waits
    t.rearm();
    QTest::qWait(60);
    EXPECT_EQ(e.calls.size(), 2u);
}

// A wait of N milliseconds asked at now() never ends before N real milliseconds
// have passed, though now() counts whole milliseconds: an engine's "1000 ms without
// an answer" must not give up at 999.
TEST(DeadlineTimer, AWaitIsNeverShorterThanAsked)
{
    FakeEngine e;
    QEventLoop loop;  // not QTest::qWaitFor: it sleeps between its looks and would hide an early call
    std::vector<std::chrono::steady_clock::time_point> fired;
    bb::DeadlineTimer t([&] { return e.deadline; }, [&](bb::Millis now) {
        fired.push_back(std::chrono::steady_clock::now());
        e.onTime(now);
        loop.quit();
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    for (int i = 0; i < 20; ++i) {
        // Start somewhere inside a millisecond, where a clock in whole milliseconds
        // is furthest behind.
        std::this_thread::sleep_for(std::chrono::microseconds(130 * i));
        const auto asked = std::chrono::steady_clock::now();
        const bb::Millis deadline = bb::DeadlineTimer::now() + 7ms;
        e.deadline = deadline;
        t.rearm();
        guard.start(2000);
        loop.exec();
        ASSERT_EQ(fired.size(), std::size_t(i + 1)) << "wait " << i << " never ended";
        EXPECT_GE(fired.back() - asked, 7ms) << "wait " << i;
        EXPECT_GE(e.calls.back(), deadline) << "the engine's clock has reached its deadline";
    }
}
