#include "profibus/core/gsd_reader.h"

#include <cctype>

namespace tolvik {

namespace {

struct ModuleEntry {
    std::string name;
    std::size_t after = 0;  // just behind the closing quote
};

// The text the module scan reads: comment lines dropped, lines joined by line breaks.
std::string filteredText(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) {
        const std::size_t semi = line.find(';');
        if (semi != std::string::npos && semi < 5)
            continue;
        text += line;
        text += "\r\n";
    }
    return text;
}

std::vector<ModuleEntry> scanModules(const std::string& text)
{
    std::vector<ModuleEntry> entries;
    const std::size_t max = text.find("Max_Module");
    std::size_t pos = max == std::string::npos ? 0 : max + 5;
    while (true) {
        const std::size_t m = text.find("Module", pos);
        if (m == std::string::npos)
            break;
        pos = m + 1;
        const std::size_t open = text.find('"', pos);
        if (open == std::string::npos)
            continue;
        pos = open + 1;
        const std::size_t close = text.find('"', pos);
        if (close == std::string::npos)
            continue;
        entries.push_back({text.substr(open + 1, close - open - 1), close + 1});
        pos = close + 1;
    }
    return entries;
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

std::vector<std::string> GsdModules(const std::vector<std::string>& lines)
{
    std::vector<std::string> names;
    for (ModuleEntry& e : scanModules(filteredText(lines)))
        names.push_back(std::move(e.name));
    return names;
}

GsdConfig ReadGsdConfig(const std::vector<std::string>& lines, std::string_view module)
{
    GsdConfig c;
    const std::string text = filteredText(lines);
    const std::vector<ModuleEntry> entries = scanModules(text);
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
    const std::size_t end = text.find("EndModule", entry->after);
    if (end != std::string::npos) {
        for (std::size_t x = text.find("0x", entry->after); x != std::string::npos && x < end;
             x = text.find("0x", x + 1)) {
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
    }
    c.io = dp::CalculateConfig(c.cfg);
    return c;
}

}  // namespace tolvik
