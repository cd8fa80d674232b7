// DeadlineTimer runs an engine's time on the Qt event loop: one single-shot timer
// armed for the engine's next deadline. The owner calls rearm() after every call
// into the engine; when the deadline comes the timer calls onTime(now) and re-arms
// itself. now() is the steady clock in milliseconds, the time every engine call
// takes (see common/core/engine.h).
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

#include "common/core/engine.h"

namespace bb {

class DeadlineTimer : public QObject {
    Q_OBJECT
public:
    DeadlineTimer(std::function<std::optional<Millis>()> nextDeadline, std::function<void(Millis)> onTime,
                  QObject* parent = nullptr);

    static Millis now();
    // Arms the timer for the engine's next deadline (at once for one that has
    // passed), or stops it when the engine waits for nothing.
    void rearm();
    bool armed() const { return m_timer.isActive(); }

private:
    void fire();

    std::function<std::optional<Millis>()> m_nextDeadline;
    std::function<void(Millis)> m_onTime;
    QTimer m_timer;
};

}  // namespace bb
