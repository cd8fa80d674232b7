// The shape every protocol engine of the suite follows, so that each tool's
// sequencing (request/reply waits, pauses, cyclic ticks, retries) lives in a core
// that owns no socket, no timer and no clock, and is tested by driving time by hand.
//
// An engine
//   - takes the current time from its caller with every call (bb::Millis, steady
//     milliseconds from an origin the caller chooses; tests start at 0);
//   - takes received bytes with onReceive(bytes, now) and the passing of time with
//     onTime(now), plus calls for the operator's commands and for the outcome of
//     asynchronous transport steps (a connect, a ping) that the owner reports back;
//   - hands frames to send to a FrameSink, synchronously, in the order they go out;
//   - hands everything it has to say (texts, state changes, received data) out as
//     events in one FIFO queue that the owner drains after each call;
//   - says with nextDeadline() when it next wants onTime(); nothing when it waits
//     for nothing. The owner arms one single-shot timer for it after every call
//     (bb::DeadlineTimer in common/io does that on the Qt event loop).
// Nothing blocks and nothing runs a nested event loop: a wait is a state plus a
// deadline. Events are queued rather than called back so that a handler may call
// into the engine again (a window reacting to "scan done" by starting a connection)
// without re-entering it.
#pragma once

#include <chrono>
#include <concepts>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

#include "common/core/bytes.h"

namespace bb {

// A point in steady time, in milliseconds from the caller's origin.
using Millis = std::chrono::milliseconds;

// Where an engine's frames go: the owner writes them to its transport.
class FrameSink {
public:
    // False when the transport could not take the frame (the engine may report it).
    virtual bool sendFrame(ByteSpan frame) = 0;

protected:
    ~FrameSink() = default;
};

template <typename E>
concept TimedEngine = requires(E& e, ByteSpan bytes, Millis now) {
    e.onReceive(bytes, now);
    e.onTime(now);
    { e.nextDeadline() } -> std::same_as<std::optional<Millis>>;
};

// One armed-or-not point in time; an engine keeps one per kind of wait.
class Deadline {
public:
    void arm(Millis at) { m_at = at; }
    void clear() { m_at.reset(); }
    bool armed() const { return m_at.has_value(); }
    // True once `now` has reached the armed time.
    bool due(Millis now) const { return m_at && now >= *m_at; }
    std::optional<Millis> at() const { return m_at; }
    // A periodic wait served: armed one period after the time it was due, so a late
    // call does not shift the later ones; one that fell a whole period behind starts
    // afresh from now rather than bringing the missed ones in a burst. Armed only.
    void rearmPeriodic(Millis period, Millis now)
    {
        const Millis next = *m_at + period;
        m_at = next > now ? next : now + period;
    }

private:
    std::optional<Millis> m_at;
};

// The earliest of several deadlines; empty when none is armed.
inline std::optional<Millis> Earliest(std::initializer_list<std::optional<Millis>> deadlines)
{
    std::optional<Millis> first;
    for (const auto& d : deadlines)
        if (d && (!first || *d < *first))
            first = d;
    return first;
}

// The outcome queue: the engine pushes, the owner takes in order. A ring of slots
// that grows only when more events wait than ever before, so an engine that says
// something with every frame allocates nothing once the queue has its size (a deque
// allocates a block every few pushes, and one per push for large events).
template <typename Event>
class EventQueue {
public:
    void push(Event e)
    {
        if (m_count == m_slots.size())
            grow();
        std::size_t at = m_first + m_count;
        if (at >= m_slots.size())
            at -= m_slots.size();
        m_slots[at].emplace(std::move(e));
        ++m_count;
    }
    std::optional<Event> take()
    {
        if (m_count == 0)
            return std::nullopt;
        std::optional<Event> e = std::move(m_slots[m_first]);
        m_slots[m_first].reset();
        if (++m_first == m_slots.size())
            m_first = 0;
        --m_count;
        return e;
    }
    bool empty() const { return m_count == 0; }
    std::size_t size() const { return m_count; }

private:
    void grow()
    {
        // ("slots" is a word Qt takes for itself.)
        std::vector<std::optional<Event>> grown(m_slots.empty() ? 8 : 2 * m_slots.size());
        for (std::size_t i = 0; i < m_count; ++i) {
            std::size_t from = m_first + i;
            if (from >= m_slots.size())
                from -= m_slots.size();
            grown[i].emplace(std::move(*m_slots[from]));
        }
        m_slots = std::move(grown);
        m_first = 0;
    }

    std::vector<std::optional<Event>> m_slots;
    std::size_t m_first = 0;
    std::size_t m_count = 0;
};

}  // namespace bb
