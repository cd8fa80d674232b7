#include "serial/core/repeat_scheduler.h"

namespace sarvik {

const std::vector<RepeatInterval>& RepeatIntervals(bool fieldbusBuild)
{
    static const std::vector<RepeatInterval> kSarvik = {
        {"25 ms", 1, 2}, {"50 ms", 1, 1}, {"100 ms", 2, 1}, {"200 ms", 4, 1}, {"500 ms", 10, 1}, {"1000 ms", 20, 1},
    };
    static const std::vector<RepeatInterval> kFieldbus = {
        {"50 ms", 1, 1}, {"100 ms", 2, 1}, {"200 ms", 4, 1}, {"500 ms", 10, 1}, {"1000 ms", 20, 1},
    };
    return fieldbusBuild ? kFieldbus : kSarvik;
}

std::size_t DefaultRepeatIndex(bool fieldbusBuild)
{
    return RepeatIntervals(fieldbusBuild).size() - 1;
}

RepeatScheduler::RepeatScheduler(bool fieldbusBuild)
    : m_intervals(RepeatIntervals(fieldbusBuild)), m_index(DefaultRepeatIndex(fieldbusBuild))
{
}

void RepeatScheduler::selectInterval(std::size_t index)
{
    if (index < m_intervals.size())
        m_index = index;
}

int RepeatScheduler::onTick(const RepeatConditions& c)
{
    if (!m_on)
        return 0;
    ++m_counter;
    // ">=" rather than "==": after switching from a long to a short interval the
    // counter may already be past the new period and must not run on for ever.
    if (m_counter < interval().periodTicks)
        return 0;
    m_counter = 0;
    if (!c.portOpen || !c.outputQueueEmpty || c.historySize == 0)
        return 0;
    return interval().sendsPerPeriod;
}

int NextHistoryIndex(int current, std::size_t historySize)
{
    if (historySize == 0)
        return -1;
    if (current < 0 || static_cast<std::size_t>(current) + 1 >= historySize)
        return 0;
    return current + 1;
}

}  // namespace sarvik
