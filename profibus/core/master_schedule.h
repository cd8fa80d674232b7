// MasterSchedule decides when the DP master acts on its own: the poll of inputs
// and diagnosis, the look at the line's count of garbled answers, the end of a
// DPV1 StopConn (the Closed indication, or giving up after ten seconds) and the
// end of a slave's close before the driver stops (the close job's result, or
// giving up after two seconds).
//
// It follows the suite's engine shape (common/core/engine.h): no timer and no
// clock of its own. Every wait is a state plus a deadline; the owner reports the
// passing of time with onTime(now) and what the driver told it (a Closed
// indication, a close job's result), and takes what is due as events. The driver
// calls themselves stay with the owner: this piece only says when.
#pragma once

#include <cstdint>
#include <optional>

#include "common/core/engine.h"

namespace tolvik {

using bb::Millis;

// The waits of the master; tests shorten them.
struct MasterTiming {
    int pollMs = 100;              // inputs and diagnosis, while the slave is open
    int lineWatchMs = 1000;        // the count of garbled answers, while the driver runs
    int stopConnGiveUpMs = 10000;  // StopConn: the Closed indication waited for
    int closeWaitMs = 2000;        // the slave's release before the driver stops
};

struct MasterEvent {
    enum class Kind {
        Poll,               // read the slave's inputs and diagnosis
        WatchLine,          // look at the count of garbled answers
        DestroyConnection,  // StopConn's wait ended: destroy the DPV1 connection
        CloseEnded,         // the close waited for ended: the driver may stop
    };
    Kind kind;
    // DestroyConnection and CloseEnded: the wait ran out rather than ending on
    // what it waited for.
    bool gaveUp = false;
};

class MasterSchedule {
public:
    void setTiming(const MasterTiming& t) { m_timing = t; }
    const MasterTiming& timing() const { return m_timing; }

    // The poll runs every pollMs from `now` on until stopped.
    void startPolling(Millis now);
    void stopPolling();
    bool polling() const { return m_poll.armed(); }

    void startLineWatch(Millis now);
    void stopLineWatch();

    // StopConn's wait for the Closed indication. With `closed` (the indication
    // came already) the connection is destroyed at once. False while one wait is
    // under way: one StopConn at a time.
    bool beginStopConn(bool closed, Millis now);
    // The DPV1 connection said Closed: a StopConn waiting for it ends.
    void onClosedIndication();
    void cancelStopConn() { m_stopConn.clear(); }
    bool stopConnWaiting() const { return m_stopConn.armed(); }

    // The close job `job` was queued: the driver stops when its result is in.
    void beginCloseWait(std::uint32_t job, Millis now);
    // A close job's result was fetched (and narrated).
    void onCloseResult(std::uint32_t job);
    void cancelCloseWait() { m_closeWait.clear(); }
    bool closeWaiting() const { return m_closeWait.armed(); }

    void onTime(Millis now);
    std::optional<Millis> nextDeadline() const;
    std::optional<MasterEvent> takeEvent() { return m_events.take(); }

private:
    void push(MasterEvent::Kind kind, bool gaveUp = false) { m_events.push({kind, gaveUp}); }

    MasterTiming m_timing;
    bb::EventQueue<MasterEvent> m_events;
    bb::Deadline m_poll;
    bb::Deadline m_lineWatch;
    bb::Deadline m_stopConn;
    bb::Deadline m_closeWait;
    std::uint32_t m_closeJob = 0;
};

}  // namespace tolvik
