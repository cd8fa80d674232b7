#include "profibus/core/gsd_lines.h"

namespace tolvik {

namespace {

std::string_view trimmed(std::string_view s)
{
    const std::size_t first = s.find_first_not_of(" \t\f\v");
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t\f\v") - first + 1);
}

}  // namespace

GsdLines ReadGsdLines(std::string_view text)
{
    GsdLines r;
    std::string pending;  // a logical line continued by '\'
    bool continuing = false;
    std::size_t pendingStart = 0;
    std::size_t number = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        ++number;
        std::size_t end = pos;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n')
            ++end;
        const std::string_view physical = text.substr(pos, end - pos);
        r.charactersRead += end - pos + 1;
        pos = end;
        if (pos < text.size() && text[pos] == '\r')
            ++pos;
        if (pos < text.size() && text[pos] == '\n')
            ++pos;

        // The comment ends the line where a ';' stands outside quotes.
        bool quoted = false;
        std::size_t cut = physical.size();
        for (std::size_t i = 0; i < physical.size(); ++i) {
            if (physical[i] == '"')
                quoted = !quoted;
            else if (physical[i] == ';' && !quoted) {
                cut = i;
                break;
            }
        }
        if (quoted) {
            r.error = "line " + std::to_string(number) + ": closing quote expected";
            return r;
        }
        std::string_view content = trimmed(physical.substr(0, cut));
        const bool continued = !content.empty() && content.back() == '\\';
        if (continued)
            content.remove_suffix(1);
        if (!continuing)
            pendingStart = number;
        else
            pending += ' ';
        pending += content;
        continuing = continued;
        if (continued)
            continue;
        const std::string_view whole = trimmed(pending);
        if (!whole.empty())
            r.lines.push_back({std::string(whole), pendingStart});
        pending.clear();
    }
    const std::string_view rest = trimmed(pending);
    if (!rest.empty())
        r.lines.push_back({std::string(rest), pendingStart});
    return r;
}

}  // namespace tolvik
