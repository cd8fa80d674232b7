// StepSequencer runs a headless run's steps one after the other, in the order the
// command line gives them: a tool's own actions (a sequence, a request that waits for
// its answer) and the places of its --send lines among them. It holds the runner's
// final --for wait while steps remain and releases it when the last one has ended.
//
// It has no event loop and no timer of its own: the tool starts each step when the
// sequencer asks, and reports it done from its own events (an answer, a time-out).
//
// The runner hands each --send line over through HeadlessTool::send() once it has
// evaluated it; the tool passes it on with lineGiven(). A line goes out when its
// place among the steps is reached; lines handed over beyond the places (the
// --every repeats) queue behind the steps, and once the steps are through they go
// out as they come.
//
//   std::optional<int> MyToolHeadless::open(bb::HeadlessRunner& runner)
//   {
//       ... open the transport, connect the session's events ...
//       m_steps = std::make_unique<bb::StepSequencer>(runner, [this](const QByteArray& b) { sendLine(b); });
//       for (const Action& a : m_actions) {
//           if (a.isSendLine)
//               m_steps->addLine();
//           else
//               m_steps->addStep([this, a] { return m_session->start(a); });  // true: wait for it
//       }
//       // The session's "request answered" / "timed out" events call m_steps->stepDone().
//       m_steps->start();
//       return std::nullopt;
//   }
//   void MyToolHeadless::send(const QByteArray& bytes) { m_steps->lineGiven(bytes); }
//
// A step's start function returns true when the step is under way and ends later
// with stepDone(), false when it ended at once (done, or failed and said why). A
// stepDone() while no step waits is ignored, so a late answer cannot end the next
// step; stepDone() from inside a start function ends that step.
#pragma once

#include <QByteArray>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace bb {

class HeadlessRunner;

class StepSequencer {
public:
    using StartFn = std::function<bool()>;
    using SendLineFn = std::function<void(const QByteArray& bytes)>;
    using HoldFn = std::function<void(bool hold)>;

    // `holdLinger` holds or releases the final wait; `sendLine` sends a line's bytes.
    StepSequencer(HoldFn holdLinger, SendLineFn sendLine);
    // Holds the runner's own final wait.
    StepSequencer(HeadlessRunner& runner, SendLineFn sendLine);

    void addStep(StartFn start);
    // The place of the next --send line the runner hands over.
    void addLine();
    // Holds the final wait and runs the steps up to the first one that waits.
    void start();
    // The step under way has ended; the next ones run.
    void stepDone();
    // A line the runner handed over (HeadlessTool::send()).
    void lineGiven(const QByteArray& bytes);
    // Drops what remains without running it (the run is ending).
    void stop();

    bool waiting() const { return m_waiting; }
    // Every step and every line place has been run.
    bool done() const { return m_started && m_steps.empty() && !m_waiting; }

private:
    struct Step {
        StartFn start;   // empty: a line's place
        int line = -1;   // which line, for a line's place
    };

    void runNext();
    bool runStep(const Step& step);

    HoldFn m_holdLinger;
    SendLineFn m_sendLine;
    std::deque<Step> m_steps;
    std::vector<std::optional<QByteArray>> m_lines;  // by line number: given or not yet
    std::size_t m_linesGiven = 0;
    bool m_started = false;
    bool m_waiting = false;     // a step is under way
    bool m_inStart = false;     // inside a step's start function
    bool m_doneInStart = false; // stepDone() came from inside it
    bool m_released = false;
};

}  // namespace bb
