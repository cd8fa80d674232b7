// A bounded list that appends at the end and drops its first entry in O(1).
//
// Telegram lists keep up to a cap of entries; when the list already holds more than
// the cap, the first entry goes before the next is added (so a cap of 10000 lets the
// list hold 10001 entries). A cap of 0 means no cap. Storage is a ring that grows
// geometrically until the cap is reached and is then reused in place.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace bb {

template <typename T>
class RingLog {
public:
    explicit RingLog(std::size_t cap = 0) : m_cap(cap) {}

    std::size_t cap() const { return m_cap; }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    // True when the next append drops the first entry.
    bool appendDropsFirst() const { return m_cap != 0 && m_size > m_cap; }

    // Appends, dropping the first entry when the list already holds more than the cap.
    // Returns true when an entry was dropped.
    bool append(const T& value) { return place(value); }
    bool append(T&& value) { return place(std::move(value)); }

    void popFront()
    {
        if (m_size == 0)
            return;
        m_slots[m_head] = T{};
        m_head = slot(1);
        --m_size;
    }

    void clear()
    {
        m_slots.clear();
        m_head = 0;
        m_size = 0;
    }

    // Empties the list but keeps its storage for the next entries: for a list that
    // is filled and emptied over and over. The slots keep what was left in them
    // (moved-from values) until they are used again.
    void clearKeepingStorage()
    {
        m_head = 0;
        m_size = 0;
    }

    const T& operator[](std::size_t i) const { return m_slots[slot(i)]; }
    T& operator[](std::size_t i) { return m_slots[slot(i)]; }
    const T& back() const { return (*this)[m_size - 1]; }

private:
    // The value goes straight into its slot: no copy on the way (for small packed
    // entries the copies cost more than the append).
    template <typename U>
    bool place(U&& value)
    {
        const bool dropped = appendDropsFirst();
        if (dropped) {
            // A full ring: the first entry's slot is the one the new value takes,
            // so the assignment below drops it.
            m_head = slot(1);
            --m_size;
        } else if (m_size == m_slots.size()) {
            grow();
        }
        m_slots[slot(m_size)] = std::forward<U>(value);
        ++m_size;
        return dropped;
    }

    // The slot of the i-th entry (i <= size <= slot count): a wrap, not a division,
    // which costs more than the rest of an append.
    std::size_t slot(std::size_t i) const
    {
        const std::size_t at = m_head + i;
        return at >= m_slots.size() ? at - m_slots.size() : at;
    }

    void grow()
    {
        std::size_t n = m_slots.empty() ? 16 : m_slots.size() * 2;
        if (m_cap != 0 && n > m_cap + 1)
            n = m_cap + 1;
        if (n <= m_slots.size())
            n = m_slots.size() + 1;
        std::vector<T> grown(n);
        for (std::size_t i = 0; i < m_size; ++i)
            grown[i] = std::move((*this)[i]);
        m_slots = std::move(grown);
        m_head = 0;
    }

    std::size_t m_cap;
    std::vector<T> m_slots;
    std::size_t m_head = 0;
    std::size_t m_size = 0;
};

}  // namespace bb
