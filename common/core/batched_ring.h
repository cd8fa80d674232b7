// A capped list whose new entries wait in a batch before they join the list shown.
//
// A view that lays out and repaints for every insert and remove would do so once per
// entry under a flood; the entries appended since the last hand-over wait here, and a
// hand-over moves them all at once, dropping the oldest shown entries the cap needs
// to make room. Both parts are rings with the same cap (RingLog's: a cap of N holds
// N + 1 entries, 0 means no cap), so a batch never holds more entries than the list
// could show and every append and drop is O(1).
//
// count() and at() see every entry appended so far, as the list will be after the
// next hand-over; shownCount() and shown() see the entries handed over.
#pragma once

#include "common/core/ring_log.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace bb {

// What a hand-over does to the shown list: it drops its first `dropped` entries and
// then appends `added` entries at its end.
struct RingHandOver {
    std::size_t dropped = 0;
    std::size_t added = 0;
};

template <typename T>
class BatchedRing {
public:
    explicit BatchedRing(std::size_t cap) : m_shown(cap), m_pending(cap) {}

    std::size_t cap() const { return m_shown.cap(); }
    // Entries the list holds at most: cap + 1, or unbounded for a cap of 0.
    std::size_t limit() const { return cap() == 0 ? static_cast<std::size_t>(-1) : cap() + 1; }

    void append(const T& value) { m_pending.append(value); }
    void append(T&& value) { m_pending.append(std::move(value)); }

    bool hasPending() const { return !m_pending.empty(); }
    std::size_t shownCount() const { return m_shown.size(); }
    const T& shown(std::size_t i) const { return m_shown[i]; }
    bool shownFull() const { return cap() != 0 && m_shown.size() == limit(); }

    // Every entry appended so far, as the list holds them after the next hand-over.
    std::size_t count() const { return std::min(m_shown.size() + m_pending.size(), limit()); }
    const T& at(std::size_t i) const
    {
        const std::size_t total = m_shown.size() + m_pending.size();
        const std::size_t at = i + (total > limit() ? total - limit() : 0);
        return at < m_shown.size() ? m_shown[at] : m_pending[at - m_shown.size()];
    }

    // What the next hand-over does to the shown list.
    RingHandOver nextHandOver() const
    {
        const std::size_t total = m_shown.size() + m_pending.size();
        const std::size_t dropped = total > limit() ? std::min(total - limit(), m_shown.size()) : 0;
        return {dropped, m_pending.size()};
    }

    // The two steps of a hand-over, for a model to announce each to its views:
    // dropShown(nextHandOver().dropped), then takePending().
    void dropShown(std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i)
            m_shown.popFront();
    }
    void takePending()
    {
        for (std::size_t i = 0; i < m_pending.size(); ++i)
            m_shown.append(std::move(m_pending[i]));
        // Batches come again and again: their storage stays.
        m_pending.clearKeepingStorage();
    }

    void clear()
    {
        m_shown.clear();
        m_pending.clear();
    }

private:
    RingLog<T> m_shown;
    RingLog<T> m_pending;
};

}  // namespace bb
