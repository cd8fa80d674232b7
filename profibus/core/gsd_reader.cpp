#include "profibus/core/gsd_reader.h"

#include <algorithm>

namespace tolvik {

namespace {

struct ModuleEntry {
    std::string name;
    std::size_t open = 0;   // the opening quote
    std::size_t after = 0;  // just behind the closing quote
};

// The text the scans read: comment lines dropped, lines joined by line breaks, with
// where each kept line starts in it and which line of the file it is.
struct FilteredText {
    std::string text;
    std::vector<std::size_t> starts;
    std::vector<std::size_t> fileLines;  // counted from 1

    // The index of the kept line that holds text position `pos`.
    std::size_t lineIndexAt(std::size_t pos) const
    {
        return std::size_t(std::upper_bound(starts.begin(), starts.end(), pos) - starts.begin()) - 1;
    }
};

FilteredText filteredText(const std::vector<std::string>& lines)
{
    FilteredText f;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const std::size_t semi = line.find(';');
        if (semi != std::string::npos && semi < 5)
            continue;
        f.starts.push_back(f.text.size());
        f.fileLines.push_back(i + 1);
        f.text += line;
        f.text += "\r\n";
    }
    return f;
}

// std::string::find that adds the characters it went through to `scanned`.
std::size_t findCounted(const std::string& text, std::string_view what, std::size_t from, std::size_t& scanned)
{
    const std::size_t at = text.find(what, from);
    const std::size_t reached = at == std::string::npos ? text.size() : at + what.size();
    scanned += reached > from ? reached - from : 0;
    return at;
}

// Each name is the first quoted text behind an occurrence of "Module". The scan only
// moves forward: once no quote is left behind an occurrence, none is behind the later
// ones either, so the scan ends there instead of looking again for each of them.
std::vector<ModuleEntry> scanModules(const std::string& text, std::size_t& scanned)
{
    std::vector<ModuleEntry> entries;
    const std::size_t max = findCounted(text, "Max_Module", 0, scanned);
    std::size_t pos = max == std::string::npos ? 0 : max + 5;
    while (true) {
        const std::size_t m = findCounted(text, "Module", pos, scanned);
        if (m == std::string::npos)
            break;
        const std::size_t open = findCounted(text, "\"", m + 1, scanned);
        if (open == std::string::npos)
            break;
        const std::size_t close = findCounted(text, "\"", open + 1, scanned);
        if (close == std::string::npos)
            break;
        entries.push_back({text.substr(open + 1, close - open - 1), open, close + 1});
        pos = close + 1;
    }
    return entries;
}

// A line that begins a module entry: "Module" first on it, then "=".
bool isModuleLine(std::string_view line)
{
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos || line.substr(first, 6) != "Module")
        return false;
    const std::size_t next = line.find_first_not_of(" \t", first + 6);
    return next != std::string_view::npos && line[next] == '=';
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

std::vector<std::string> SplitGsdLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            line += c;
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

GsdModuleScan ScanGsdModules(const std::vector<std::string>& lines)
{
    GsdModuleScan scan;
    for (ModuleEntry& e : scanModules(filteredText(lines).text, scan.charactersScanned))
        scan.names.push_back(std::move(e.name));
    return scan;
}

std::vector<std::string> GsdModules(const std::vector<std::string>& lines)
{
    return ScanGsdModules(lines).names;
}

GsdConfig ReadGsdConfig(const std::vector<std::string>& lines, std::string_view module)
{
    GsdConfig c;
    const FilteredText filtered = filteredText(lines);
    const std::string& text = filtered.text;
    std::size_t scanned = 0;
    const std::vector<ModuleEntry> entries = scanModules(text, scanned);
    const ModuleEntry* entry = nullptr;
    for (const ModuleEntry& e : entries) {
        if (e.name == module) {
            entry = &e;
            break;
        }
    }
    if (!entry) {
        c.error = kConfigurationNotInFile;
        return c;
    }
    // An entry must end before the next one begins: without its EndModule it would
    // take nothing, or the identifier bytes of the modules behind it.
    const std::size_t entryLine = filtered.lineIndexAt(entry->open);
    const std::string where = "Module \"" + entry->name + "\" on line " + std::to_string(filtered.fileLines[entryLine]);
    const std::size_t end = text.find("EndModule", entry->after);
    if (end == std::string::npos) {
        c.error = where + " has no EndModule";
        return c;
    }
    const std::size_t endLine = filtered.lineIndexAt(end);
    for (std::size_t i = entryLine + 1; i <= endLine; ++i) {
        if (isModuleLine(lines[filtered.fileLines[i] - 1])) {
            c.error = where + " has no EndModule before the Module on line " + std::to_string(filtered.fileLines[i]);
            return c;
        }
    }
    for (std::size_t x = text.find("0x", entry->after); x != std::string::npos && x < end; x = text.find("0x", x + 1)) {
        const int hi = x + 2 < text.size() ? hexDigit(text[x + 2]) : -1;
        const int lo = x + 3 < text.size() ? hexDigit(text[x + 3]) : -1;
        if (hi < 0 || lo < 0) {
            c.error = "'$" + text.substr(x + 2, 2) + "' is not a valid integer value";
            break;
        }
        if (c.cfg.size() == dp::kMaxCfgLength) {
            c.error = kConfigurationTooLong;
            break;
        }
        c.cfg.push_back(std::uint8_t(hi << 4 | lo));
    }
    c.io = dp::CalculateConfig(c.cfg);
    return c;
}

}  // namespace tolvik
