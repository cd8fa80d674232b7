#include "user_data_history.h"

namespace bb {

namespace {

char16_t foldCase(char16_t c)
{
    if (c >= u'A' && c <= u'Z')
        return static_cast<char16_t>(c + 32);
    // Latin-1 upper-case letters, except the multiplication sign.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return static_cast<char16_t>(c + 32);
    return c;
}

}  // namespace

bool EqualIgnoreCase(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (foldCase(a[i]) != foldCase(b[i]))
            return false;
    return true;
}

bool UserDataHistory::contains(const std::u16string& line) const
{
    for (const auto& e : m_entries) {
        if (m_compare == Compare::Exact ? e == line : EqualIgnoreCase(e, line))
            return true;
    }
    return false;
}

bool UserDataHistory::add(const std::u16string& line)
{
    bool changed = false;
    // The oldest entry goes first even when the line turns out to be present already.
    if (m_entries.size() >= kMaxEntries) {
        m_entries.erase(m_entries.begin());
        changed = true;
    }
    if (!contains(line)) {
        m_entries.push_back(line);
        changed = true;
    }
    return changed;
}

void UserDataHistory::restore(const std::u16string& line)
{
    if (m_entries.size() >= kMaxEntries)
        m_entries.erase(m_entries.begin());
    m_entries.push_back(line);
}

}  // namespace bb
