// Sarvik's automatic repeat, as rules for the common repeat schedule: the interval
// list of each build on the one 50 ms timer the receive framing also runs on, and
// the three conditions a period needs before it sends.
//
// Every interval is a whole number of 50 ms ticks; "25 ms" sends twice in a tick.
// A period sends only while the port is open, its output queue is empty and the
// line has a history; a period that finds one of them unmet passes without a send.
#pragma once

#include "common/core/repeat_schedule.h"

namespace sarvik {

inline constexpr int kRepeatTickMs = 50;

// Sarvik's list, or the second build's without the "25 ms" entry; "1000 ms" is
// chosen at start.
bb::RepeatRules SarvikRepeatRules(bool fieldbusBuild);

}  // namespace sarvik
