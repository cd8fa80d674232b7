// The headless step sequencer: steps and --send line places in their order, a step
// that waits holding everything behind it, lines handed over before or after their
// place is reached, repeats behind the steps, and the final wait held until the end.
#include "common/headless/step_sequencer.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

class StepSequencerTest : public ::testing::Test {
protected:
    bb::StepSequencer steps{[this](bool hold) { holds << (hold ? "hold" : "release"); },
                            [this](const QByteArray& b) { log << "line " + QString::fromLatin1(b); }};
    // A step that logs its start and waits for stepDone() when `waits`.
    bb::StepSequencer::StartFn step(const QString& name, bool waits)
    {
        return [this, name, waits] {
            log << name;
            return waits;
        };
    }
    QStringList log;
    QStringList holds;
};

TEST_F(StepSequencerTest, AWaitingStepHoldsTheStepsAndLinesBehindIt)
{
    steps.addStep(step("nmt", true));
    steps.addLine();
    steps.addStep(step("read", false));
    steps.lineGiven("A");  // handed over before its place is reached
    steps.start();
    EXPECT_EQ(log, QStringList{"nmt"});
    EXPECT_EQ(holds, QStringList{"hold"});
    EXPECT_FALSE(steps.done());

    steps.stepDone();
    EXPECT_EQ(log, (QStringList{"nmt", "line A", "read"}));
    EXPECT_TRUE(steps.done());
    EXPECT_EQ(holds, (QStringList{"hold", "release"}));

    // Nothing waits any more: a late report ends nothing and releases nothing twice.
    steps.stepDone();
    EXPECT_EQ(holds, (QStringList{"hold", "release"}));
}

TEST_F(StepSequencerTest, ALinePlaceWaitsForItsLineAndLaterStepsWaitWithIt)
{
    steps.addLine();
    steps.addStep(step("read", false));
    steps.addLine();
    steps.start();
    EXPECT_TRUE(log.isEmpty());
    steps.lineGiven("A");
    EXPECT_EQ(log, (QStringList{"line A", "read"}));
    EXPECT_FALSE(steps.done());
    steps.lineGiven("B");
    EXPECT_EQ(log, (QStringList{"line A", "read", "line B"}));
    EXPECT_EQ(holds, (QStringList{"hold", "release"}));
}

TEST_F(StepSequencerTest, RepeatsQueueBehindTheStepsThenGoOutAsTheyCome)
{
    steps.addLine();
    steps.addStep(step("read", true));
    steps.start();
    steps.lineGiven("A");
    steps.lineGiven("R1");  // a repeat while the read waits
    EXPECT_EQ(log, (QStringList{"line A", "read"}));
    steps.stepDone();
    EXPECT_EQ(log, (QStringList{"line A", "read", "line R1"}));
    EXPECT_TRUE(steps.done());
    steps.lineGiven("R2");
    EXPECT_EQ(log.last(), "line R2");
}

TEST_F(StepSequencerTest, AStepThatEndsInsideItsStartDoesNotWait)
{
    steps.addStep([this] {
        log << "answered at once";
        steps.stepDone();
        return true;
    });
    steps.addStep(step("next", true));
    steps.start();
    EXPECT_EQ(log, (QStringList{"answered at once", "next"}));
    EXPECT_TRUE(steps.waiting());
}

TEST_F(StepSequencerTest, NoStepsReleasesTheWaitAtStartAndStopDropsTheRest)
{
    steps.start();
    EXPECT_EQ(holds, (QStringList{"hold", "release"}));

    bb::StepSequencer other([](bool) {}, [this](const QByteArray&) { log << "sent"; });
    other.addStep(step("first", true));
    other.addStep(step("never", false));
    other.start();
    other.stop();
    other.stepDone();
    EXPECT_EQ(log, QStringList{"first"});
}

}  // namespace
