#include "common/headless/step_sequencer.h"

#include "common/headless/headless.h"

namespace bb {

StepSequencer::StepSequencer(HoldFn holdLinger, SendLineFn sendLine)
    : m_holdLinger(std::move(holdLinger)), m_sendLine(std::move(sendLine))
{
}

StepSequencer::StepSequencer(HeadlessRunner& runner, SendLineFn sendLine)
    : StepSequencer([&runner](bool hold) { runner.holdLinger(hold); }, std::move(sendLine))
{
}

void StepSequencer::addStep(StartFn start)
{
    m_steps.push_back({std::move(start), -1});
}

void StepSequencer::addLine()
{
    m_steps.push_back({{}, static_cast<int>(m_lines.size())});
    m_lines.emplace_back();
}

void StepSequencer::start()
{
    m_started = true;
    m_holdLinger(true);
    runNext();
}

void StepSequencer::stepDone()
{
    if (m_inStart) {
        m_doneInStart = true;
        return;
    }
    if (!m_waiting)
        return;
    m_waiting = false;
    runNext();
}

void StepSequencer::lineGiven(const QByteArray& bytes)
{
    const std::size_t n = m_linesGiven++;
    if (n < m_lines.size()) {
        m_lines[n] = bytes;
        if (m_started)
            runNext();
        return;
    }
    // Beyond the places: behind the steps while some remain, else at once.
    if (!done()) {
        m_steps.push_back({{}, static_cast<int>(m_lines.size())});
        m_lines.emplace_back(bytes);
        return;
    }
    m_sendLine(bytes);
}

void StepSequencer::stop()
{
    m_steps.clear();
    m_waiting = false;
}

bool StepSequencer::runStep(const Step& step)
{
    if (!step.start) {
        std::optional<QByteArray>& line = m_lines[std::size_t(step.line)];
        m_sendLine(*line);
        line.reset();
        return false;
    }
    m_inStart = true;
    m_doneInStart = false;
    const bool underWay = step.start();
    m_inStart = false;
    return underWay && !m_doneInStart;
}

void StepSequencer::runNext()
{
    while (!m_waiting && !m_steps.empty()) {
        const Step& next = m_steps.front();
        // A line's place waits until the runner has handed that line over.
        if (!next.start && !m_lines[std::size_t(next.line)])
            return;
        const Step step = next;
        m_steps.pop_front();
        m_waiting = runStep(step);
    }
    if (done() && !m_released) {
        m_released = true;
        m_holdLinger(false);
    }
}

}  // namespace bb
