#include "common/io/deadline_timer.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace bb {

DeadlineTimer::DeadlineTimer(std::function<std::optional<Millis>()> nextDeadline, std::function<void(Millis)> onTime,
                             QObject* parent)
    : QObject(parent), m_nextDeadline(std::move(nextDeadline)), m_onTime(std::move(onTime))
{
    m_timer.setSingleShot(true);
    // Coarse timers may fire 5 % early or late; a 100 ms RPI must not drift that much.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &DeadlineTimer::fire);
}

Millis DeadlineTimer::now()
{
    return std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now().time_since_epoch());
}

void DeadlineTimer::rearm()
{
    const std::optional<Millis> next = m_nextDeadline();
    if (!next) {
        m_timer.stop();
        return;
    }
    const auto wait = std::clamp<Millis::rep>((*next - now()).count(), 0, std::numeric_limits<int>::max());
    m_timer.start(int(wait));
}

void DeadlineTimer::fire()
{
    m_onTime(now());
    rearm();
}

}  // namespace bb
