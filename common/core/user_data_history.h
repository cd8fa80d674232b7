// The drop-down history of a user-data line: at most 20 lines sent before, the
// oldest dropped first, no duplicates. Whether "the same line" is compared with or
// without regard to case is a per-tool choice.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace bb {

class UserDataHistory {
public:
    static constexpr std::size_t kMaxEntries = 20;

    enum class Compare { Exact, IgnoreCase };

    explicit UserDataHistory(Compare compare = Compare::Exact) : m_compare(compare) {}

    // What Send does: drop the oldest entry when the list is full, then append the
    // line unless an equal entry is already there. Returns true when the list changed.
    bool add(const std::u16string& line);
    // Appends a stored entry as loaded from the settings (no dedup, same cap).
    void restore(const std::u16string& line);
    void clear() { m_entries.clear(); }

    bool contains(const std::u16string& line) const;
    const std::vector<std::u16string>& entries() const { return m_entries; }
    std::size_t size() const { return m_entries.size(); }
    Compare compare() const { return m_compare; }

private:
    Compare m_compare;
    std::vector<std::u16string> m_entries;
};

// Case-insensitive equality for the Latin-1 range and ASCII; other characters
// compare exactly.
bool EqualIgnoreCase(const std::u16string& a, const std::u16string& b);

}  // namespace bb
