// Plain INI text reading.
#include "common/core/ini_text.h"

#include <cstdint>

namespace bb {
namespace {

std::string_view trimmed(std::string_view t)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!t.empty() && blank(t.front()))
        t.remove_prefix(1);
    while (!t.empty() && blank(t.back()))
        t.remove_suffix(1);
    return t;
}

bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

bool validUtf8(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = std::uint8_t(s[i]);
        std::size_t follow = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : 4;
        if (follow == 4 || (c >= 0x80 && c < 0xC2) || follow > s.size() - i - 1)
            return false;
        for (std::size_t k = 1; k <= follow; ++k)
            if ((std::uint8_t(s[i + k]) >> 6) != 0x2)
                return false;
        i += follow + 1;
    }
    return true;
}

std::string latin1ToUtf8(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (unsigned char c : s) {
        if (c < 0x80) {
            out += char(c);
        } else {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace

IniText::IniText(std::string_view content)
{
    if (content.substr(0, 3) == "\xEF\xBB\xBF")
        content.remove_prefix(3);
    const std::string text = validUtf8(content) ? std::string(content) : latin1ToUtf8(content);
    std::string section;
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = trimmed(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            section = std::string(trimmed(line.substr(1, close == std::string_view::npos ? line.npos : close - 1)));
            continue;
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        m_entries.push_back({section, std::string(trimmed(line.substr(0, eq))), std::string(trimmed(line.substr(eq + 1)))});
    }
}

std::optional<std::string> IniText::value(std::string_view section, std::string_view key) const
{
    for (const Entry& e : m_entries)
        if (sameName(e.section, section) && sameName(e.key, key))
            return e.value;
    return std::nullopt;
}

}  // namespace bb
