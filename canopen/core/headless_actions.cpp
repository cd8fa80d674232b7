#include "canopen/core/headless_actions.h"

#include "canopen/core/sdo_requests.h"

namespace brisel {

namespace {

// The value of "--name VALUE" or "--name=VALUE" at args[i]; advances i past it.
bool takeValue(const std::vector<std::string>& args, std::size_t& i, std::string_view name, std::string& value,
               bool& matched)
{
    const std::string& a = args[i];
    const std::string flag = "--" + std::string(name);
    matched = false;
    if (a == flag) {
        matched = true;
        if (i + 1 >= args.size())
            return false;
        value = args[++i];
        return true;
    }
    if (a.rfind(flag + "=", 0) == 0) {
        matched = true;
        value = a.substr(flag.size() + 1);
        return true;
    }
    return true;
}

// "INDEX:SUB[:DATA]" with the fields' own reading.
bool parseObject(const std::string& text, bool withData, HeadlessAction& action, std::string& error)
{
    const auto first = text.find(':');
    const auto second = first == std::string::npos ? std::string::npos : text.find(':', first + 1);
    if (first == std::string::npos || (withData && second == std::string::npos) ||
        (!withData && second != std::string::npos)) {
        error = withData ? "--sdo-write needs INDEX:SUB:DATA" : "--sdo-read needs INDEX:SUB";
        return false;
    }
    const auto index = parseIndex(text.substr(0, first));
    const auto sub = parseSubIndex(text.substr(first + 1, withData ? second - first - 1 : std::string::npos));
    if (!index) {
        error = index.error;
        return false;
    }
    if (!sub) {
        error = sub.error;
        return false;
    }
    action.index = *index.value;
    action.subIndex = *sub.value;
    if (withData) {
        action.data = text.substr(second + 1);
        action.typed = !action.data.empty() && action.data.front() == '=';
        if (action.typed)
            action.data.erase(0, 1);
    }
    return true;
}

}  // namespace

HeadlessPlan ParseHeadlessActions(const std::vector<std::string>& args)
{
    HeadlessPlan plan;
    int sends = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--nmt-start") {
            plan.actions.push_back({HeadlessAction::NmtStart});
            continue;
        }
        std::string value;
        bool matched = false;
        for (const char* name : {"sdo-read", "sdo-write", "send"}) {
            if (!takeValue(args, i, name, value, matched)) {
                plan.error = std::string("--") + name + " needs a value";
                return plan;
            }
            if (!matched)
                continue;
            HeadlessAction a;
            if (std::string_view(name) == "send") {
                a.kind = HeadlessAction::Send;
                a.sendNumber = sends++;
            } else {
                a.kind = std::string_view(name) == "sdo-read" ? HeadlessAction::SdoRead : HeadlessAction::SdoWrite;
                if (!parseObject(value, a.kind == HeadlessAction::SdoWrite, a, plan.error))
                    return plan;
            }
            plan.actions.push_back(std::move(a));
            break;
        }
    }
    return plan;
}

}  // namespace brisel
