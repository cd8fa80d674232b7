#include "serial/core/repeat_rules.h"

namespace sarvik {

bb::RepeatRules SarvikRepeatRules(bool fieldbusBuild)
{
    bb::RepeatRules rules;
    if (!fieldbusBuild)
        rules.intervals.push_back({"25 ms", kRepeatTickMs, 1, 2});
    for (const auto& [caption, ticks] : {std::pair{"50 ms", 1}, std::pair{"100 ms", 2}, std::pair{"200 ms", 4},
                                         std::pair{"500 ms", 10}, std::pair{"1000 ms", 20}})
        rules.intervals.push_back({caption, kRepeatTickMs, ticks, 1});
    rules.defaultIndex = rules.intervals.size() - 1;
    rules.needLinkOpen = true;
    rules.needOutputQueueEmpty = true;
    rules.needHistory = true;
    return rules;
}

}  // namespace sarvik
