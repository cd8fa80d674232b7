// EngineDriver on a real event loop against a small engine: every call is followed
// by the drain of its events and a timer armed for the engine's deadline, a drain
// handler may call in again without re-ordering events, and a deadline's call drains
// too.
#include "common/io/engine_driver.h"

#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Answers "ping" with an event, and "later" with an event 20 ms on.
struct EchoEngine {
    bb::EventQueue<std::string> events;
    bb::Deadline later;

    void command(const std::string& what, bb::Millis now)
    {
        if (what == "later")
            later.arm(now + 20ms);
        else
            events.push(what);
    }
    void onTime(bb::Millis now)
    {
        if (later.due(now)) {
            later.clear();
            events.push("late");
        }
    }
    std::optional<bb::Millis> nextDeadline() const { return later.at(); }
};

struct Fixture {
    EchoEngine engine;
    std::vector<std::string> seen;
    std::function<void(const std::string&)> react;
    bb::EngineDriver driver{{
        .nextDeadline = [this] { return engine.nextDeadline(); },
        .onTime = [this](bb::Millis now) { engine.onTime(now); },
        .drain =
            [this] {
                while (auto e = engine.events.take()) {
                    seen.push_back(*e);
                    if (react)
                        react(*e);
                }
            },
    }};
};

}  // namespace

TEST(EngineDriver, EachCallDrainsItsEventsAndArmsTheDeadline)
{
    Fixture f;
    f.driver.call([&](bb::Millis now) { f.engine.command("a", now); });
    EXPECT_EQ(f.seen, (std::vector<std::string>{"a"}));
    EXPECT_FALSE(f.driver.armed());

    const bb::Millis before = bb::EngineDriver::now();
    f.driver.call([&](bb::Millis now) { f.engine.command("later", now); });
    EXPECT_TRUE(f.driver.armed());
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.seen.size() == 2; }, 2000));
    EXPECT_EQ(f.seen.back(), "late");
    EXPECT_GE(bb::EngineDriver::now(), before + 20ms);
    EXPECT_FALSE(f.driver.armed());
}

TEST(EngineDriver, AHandlerMayCallInAgainWithoutReorderingEvents)
{
    Fixture f;
    f.react = [&](const std::string& e) {
        if (e == "first")
            f.driver.call([&](bb::Millis now) { f.engine.command("reply", now); });
    };
    f.driver.call([&](bb::Millis now) {
        f.engine.command("first", now);
        f.engine.command("second", now);
    });
    EXPECT_EQ(f.seen, (std::vector<std::string>{"first", "second", "reply"}));
}
