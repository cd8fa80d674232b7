// The automatic repeat of the exchange window, driven by the 50 ms timer.
//
// The repeat list offers intervals from 25 ms to 1000 ms; each maps to a period in
// ticks and a number of telegrams per period ("25 ms" = two sends per 50 ms tick).
// The scheduler only decides *when* and *how often* to send; the window evaluates
// the line and writes the bytes. It owns no timer: ticks come in as calls.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace sarvik {

struct RepeatInterval {
    std::string caption;   // "25 ms", ...
    int periodTicks = 20;  // ticks of 50 ms
    int sendsPerPeriod = 1;
};

// Sarvik's list, and the second build's list without the "25 ms" entry.
const std::vector<RepeatInterval>& RepeatIntervals(bool fieldbusBuild);
// The entry selected at start ("1000 ms").
std::size_t DefaultRepeatIndex(bool fieldbusBuild);

struct RepeatConditions {
    bool portOpen = false;
    bool outputQueueEmpty = false;
    std::size_t historySize = 0;
};

class RepeatScheduler {
public:
    explicit RepeatScheduler(bool fieldbusBuild = false);

    void toggle() { m_on = !m_on; }
    void setOn(bool on) { m_on = on; }
    bool isOn() const { return m_on; }

    void selectInterval(std::size_t index);
    std::size_t intervalIndex() const { return m_index; }
    const RepeatInterval& interval() const { return m_intervals[m_index]; }
    int tickCounter() const { return m_counter; }

    // One timer tick: returns how many telegrams to send now (0, 1 or 2).
    int onTick(const RepeatConditions& conditions);

private:
    const std::vector<RepeatInterval>& m_intervals;
    std::size_t m_index;
    bool m_on = false;
    int m_counter = 0;
};

// "Increment": the history entry to select next - the one after `current`, or the
// first when the last one or none (-1) is selected. -1 for an empty history.
int NextHistoryIndex(int current, std::size_t historySize);

}  // namespace sarvik
