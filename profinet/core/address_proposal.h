// The address Holvast proposes for a device: the first address above the adapter's
// own that no echo answers. One probe at a time, each a pause after the one before
// was answered, never an address ending in 255. The owner sends each echo and
// reports its outcome; the engine says what to show.
#pragma once

#include <cstdint>
#include <optional>

#include "common/core/engine.h"

namespace holvast {

class AddressProposal {
public:
    struct Event {
        enum class Kind {
            Probe,     // send one echo to `address` and report with echoDone(`probe`, ...)
            Proposed,  // `address` did not answer: the proposal
            NoneFree,  // the addresses up to .254 all answered
        };
        Kind kind;
        std::uint32_t address = 0;
        int probe = 0;
    };

    explicit AddressProposal(bb::Millis pause = bb::Millis(1000)) : m_pause(pause) {}
    void setPause(bb::Millis pause) { m_pause = pause; }

    // Starts anew from the adapter's own address (0: no address, nothing to probe);
    // a probe still out is forgotten.
    void start(std::uint32_t own, bb::Millis now);
    void stop();
    // The outcome of the echo for `probe`; an outcome of a forgotten probe is ignored.
    void echoDone(int probe, bool answered, bb::Millis now);
    // Whether `probe` is the one out (its outcome still counts).
    bool awaits(int probe) const { return m_waiting && probe == m_probe; }
    void onTime(bb::Millis now);
    std::optional<bb::Millis> nextDeadline() const { return m_next.at(); }
    bb::EventQueue<Event>& events() { return m_events; }

private:
    bb::Millis m_pause;
    bb::Deadline m_next;  // the pause before the next probe
    std::uint32_t m_address = 0;  // the last address probed
    int m_probe = 0;       // the number of the probe out
    bool m_waiting = false;  // a probe is out
    bb::EventQueue<Event> m_events;
};

}  // namespace holvast
