// The automatic repeat of Send, without a clock: whether it is on, which interval
// is chosen, and at each tick of the repeat timer how many telegrams go now.
//
// Each interval names the tick its timer runs at, the ticks of one period and the
// sends per period. A tool whose timer runs at the interval itself has one tick a
// period; a tool with one fixed timer counts several ticks a period, and sends
// twice in a tick where the interval is shorter than the tick. The conditions a
// tool asks for (link open, output queue empty, a history to send from) are looked
// at only when a period is up: a period that finds them unmet sends nothing and
// the next one starts. The schedule decides when and how often; the window
// evaluates the line and sends.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace bb {

struct RepeatInterval {
    std::string caption;  // the text in the interval list
    int tickMs = 1000;    // the repeat timer's interval while this entry is chosen
    int periodTicks = 1;
    int sendsPerPeriod = 1;
};

struct RepeatRules {
    std::vector<RepeatInterval> intervals;  // not empty
    std::size_t defaultIndex = 0;           // chosen at start
    bool needLinkOpen = false;
    bool needOutputQueueEmpty = false;
    bool needHistory = false;
};

struct RepeatConditions {
    bool linkOpen = true;
    bool outputQueueEmpty = true;
    std::size_t historySize = 0;
};

class RepeatSchedule {
public:
    explicit RepeatSchedule(RepeatRules rules);

    void toggle() { setOn(!m_on); }
    void setOn(bool on) { m_on = on; }
    bool isOn() const { return m_on; }

    // An index outside the list keeps the current interval.
    void selectInterval(std::size_t index);
    std::size_t intervalIndex() const { return m_index; }
    const RepeatInterval& interval() const { return m_rules.intervals[m_index]; }
    const RepeatRules& rules() const { return m_rules; }
    int tickCounter() const { return m_counter; }

    // One tick of the repeat timer: how many telegrams to send now.
    int onTick(const RepeatConditions& conditions);

private:
    RepeatRules m_rules;
    std::size_t m_index;
    bool m_on = false;
    int m_counter = 0;
};

// "Increment": the history entry to select next - the one after `current`, or the
// first when the last one or none (-1) is selected; -1 for an empty history.
int NextHistoryIndex(int current, std::size_t historySize);

}  // namespace bb
