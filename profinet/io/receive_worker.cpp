// The receive worker's loop.
#include "profinet/io/receive_worker.h"

namespace holvast {

TMyThread::TMyThread(std::function<void()> pass, QObject* parent) : QThread(parent), m_pass(std::move(pass)) {}

TMyThread::~TMyThread()
{
    terminateAndWait();
}

void TMyThread::terminateAndWait()
{
    {
        std::lock_guard lock(m_mutex);
        m_terminate = true;
    }
    m_wake.notify_all();
    wait();
}

quint64 TMyThread::passes() const
{
    std::lock_guard lock(m_mutex);
    return m_passes;
}

void TMyThread::run()
{
    using Clock = std::chrono::steady_clock;
    auto next = Clock::now() + kPassPeriod;
    std::unique_lock lock(m_mutex);
    while (!m_terminate) {
        // Sleeps until the pass is due; a terminate request wakes it at once.
        if (m_wake.wait_until(lock, next, [this] { return m_terminate; }))
            break;
        lock.unlock();
        m_pass();
        lock.lock();
        ++m_passes;
        next += kPassPeriod;
        const auto now = Clock::now();
        if (next <= now)
            next = now + kPassPeriod;
    }
}

}  // namespace holvast
