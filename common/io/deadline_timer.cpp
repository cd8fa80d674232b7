#include "common/io/deadline_timer.h"

#include <QSocketNotifier>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>

#ifdef Q_OS_LINUX
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace bb {

DeadlineTimer::DeadlineTimer(std::function<std::optional<Millis>()> nextDeadline, std::function<void(Millis)> onTime,
                             QObject* parent)
    : QObject(parent), m_nextDeadline(std::move(nextDeadline)), m_onTime(std::move(onTime))
{
#ifdef Q_OS_LINUX
    // steady_clock is CLOCK_MONOTONIC here, so the deadlines need no conversion.
    m_fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_fd >= 0) {
        m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] {
            std::uint64_t expirations = 0;
            // Non-blocking: a read that finds nothing means the timer was re-armed
            // since it fired, and there is nothing to do yet.
            if (::read(m_fd, &expirations, sizeof expirations) == ssize_t(sizeof expirations))
                fire();
        });
        return;
    }
#endif
    m_timer.setSingleShot(true);
    // Coarse timers may fire 5 % early or late; a 100 ms RPI must not drift that much.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &DeadlineTimer::fire);
}

DeadlineTimer::~DeadlineTimer()
{
    m_notifier.reset();
#ifdef Q_OS_LINUX
    if (m_fd >= 0)
        ::close(m_fd);
#endif
}

Millis DeadlineTimer::now()
{
    return std::chrono::ceil<Millis>(std::chrono::steady_clock::now().time_since_epoch());
}

void DeadlineTimer::rearm()
{
    const std::optional<Millis> next = m_nextDeadline();
    if (next)
        arm(*next);
    else
        stop();
}

void DeadlineTimer::arm(Millis at)
{
    m_armed = true;
#ifdef Q_OS_LINUX
    if (m_fd >= 0) {
        // A zero time would disarm the timer; a time that has passed fires at once.
        const auto ns = std::max<std::int64_t>(std::chrono::nanoseconds(at).count(), 1);
        itimerspec expiry{};
        expiry.it_value.tv_sec = time_t(ns / 1'000'000'000);
        expiry.it_value.tv_nsec = long(ns % 1'000'000'000);
        ::timerfd_settime(m_fd, TFD_TIMER_ABSTIME, &expiry, nullptr);
        return;
    }
#endif
    const auto wait = std::clamp<Millis::rep>((at - now()).count(), 0, std::numeric_limits<int>::max());
    m_timer.start(int(wait));
}

void DeadlineTimer::stop()
{
    m_armed = false;
#ifdef Q_OS_LINUX
    if (m_fd >= 0) {
        const itimerspec off{};
        ::timerfd_settime(m_fd, 0, &off, nullptr);
        return;
    }
#endif
    m_timer.stop();
}

void DeadlineTimer::fire()
{
    m_armed = false;
    m_onTime(now());
    rearm();
}

}  // namespace bb
