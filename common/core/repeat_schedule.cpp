#include "common/core/repeat_schedule.h"

#include <utility>

namespace bb {

RepeatSchedule::RepeatSchedule(RepeatRules rules)
    : m_rules(std::move(rules)), m_index(m_rules.defaultIndex < m_rules.intervals.size() ? m_rules.defaultIndex : 0)
{
    if (m_rules.intervals.empty())
        m_rules.intervals.push_back(RepeatInterval{});
}

void RepeatSchedule::selectInterval(std::size_t index)
{
    if (index < m_rules.intervals.size())
        m_index = index;
}

int RepeatSchedule::onTick(const RepeatConditions& c)
{
    if (!m_on)
        return 0;
    ++m_counter;
    // ">=" rather than "==": after a switch from a long to a short interval the
    // counter may already be past the new period and must not run on for ever.
    if (m_counter < interval().periodTicks)
        return 0;
    m_counter = 0;
    if ((m_rules.needLinkOpen && !c.linkOpen) || (m_rules.needOutputQueueEmpty && !c.outputQueueEmpty) ||
        (m_rules.needHistory && c.historySize == 0))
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

}  // namespace bb
