// DeadlineTimer runs an engine's time on the Qt event loop: one single-shot timer
// armed for the engine's next deadline. The owner calls rearm() after every call
// into the engine; when the deadline comes the timer calls onTime(now) and re-arms
// itself. now() is the steady clock in milliseconds, the time every engine call
// takes (see common/core/engine.h).
//
// On Linux the timer is a timerfd armed for the deadline's absolute time, so a
// cyclic deadline (an RPI, an output period) fires within the scheduler's latency
// of its time, not within the millisecond a relative QTimer rounds to. Elsewhere it
// is a precise QTimer.
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

#include "common/core/engine.h"

class QSocketNotifier;

namespace bb {

class DeadlineTimer : public QObject {
    Q_OBJECT
public:
    DeadlineTimer(std::function<std::optional<Millis>()> nextDeadline, std::function<void(Millis)> onTime,
                  QObject* parent = nullptr);
    ~DeadlineTimer() override;

    // The steady clock rounded up to the next millisecond: a deadline set as
    // now() + N is then never less than N real milliseconds away, and once the
    // timer fires for a deadline, now() has reached it.
    static Millis now();
    // Arms the timer for the engine's next deadline (at once for one that has
    // passed), or stops it when the engine waits for nothing.
    void rearm();
    bool armed() const { return m_armed; }

private:
    void fire();
    void arm(Millis at);
    void stop();

    std::function<std::optional<Millis>()> m_nextDeadline;
    std::function<void(Millis)> m_onTime;
    bool m_armed = false;
    int m_fd = -1;  // the timerfd, where there is one
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_timer;  // where there is none
};

}  // namespace bb
