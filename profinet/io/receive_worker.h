// TMyThread, Holvast's receive worker: one network pass every 60 ms on a thread of
// its own. A pass is whatever the owner hands in (collect the frames, dispatch them,
// the cyclic step). Between passes the thread sleeps until the next one is due or
// it is asked to end; it never spins on the clock.
//
// Passes are kept on a 60 ms grid from the start, so that late wake-ups do not add
// up; a pass that runs more than one period late starts the grid again from now.
#pragma once

#include <QThread>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace holvast {

class TMyThread : public QThread {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kPassPeriod{60};

    // `pass` runs on the worker thread, once per period.
    explicit TMyThread(std::function<void()> pass, QObject* parent = nullptr);
    ~TMyThread() override;

    // Asks the loop to end and waits for it.
    void terminateAndWait();
    quint64 passes() const;

protected:
    void run() override;

private:
    std::function<void()> m_pass;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_terminate = false;
    quint64 m_passes = 0;
};

}  // namespace holvast
