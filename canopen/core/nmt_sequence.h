// The two NMT broadcasts Brisel sends, and "SetOperational": Enter Pre-Operational to
// all nodes, then Start Remote Node to all nodes once 1000 ms have passed since the
// first was sent.
//
// The wait is a deadline, not a loop: the caller sends what begin() returns, arms its
// timer for nextDeadline(), and sends what onTime() returns when the timer fires. The
// engine owns no clock; time comes in as milliseconds on any monotonic scale.
#pragma once

#include <optional>

#include "common/core/engine.h"
#include "canlink/core/can_message.h"

namespace brisel {

using bb::Millis;

// NMT Enter Pre-Operational, node-ID 0 (all nodes).
inline const canlink::TCANMessage NmtPreOperationalAll = canlink::makeMessage(0x000, {0x80, 0x00});
// NMT Start Remote Node, node-ID 0 (all nodes).
inline const canlink::TCANMessage NmtStartAll = canlink::makeMessage(0x000, {0x01, 0x00});

class SetOperationalSequence {
public:
    static constexpr Millis kWait{1000};

    // Starts (or restarts) the sequence at now; the caller sends the returned frame at
    // once. A second begin() during the wait moves the start command to 1000 ms after
    // the latest pre-operational command, so the start never overtakes one.
    const canlink::TCANMessage& begin(Millis now);

    // The start command once its time has come (exactly once per begin()), else nothing.
    std::optional<canlink::TCANMessage> onTime(Millis now);

    // When the caller's timer should fire next; empty while no sequence runs.
    std::optional<Millis> nextDeadline() const { return m_deadline; }

    // Drops a pending start command (the pre-operational command could not be sent).
    void cancel() { m_deadline.reset(); }
    bool running() const { return m_deadline.has_value(); }

private:
    std::optional<Millis> m_deadline;
};

}  // namespace brisel
