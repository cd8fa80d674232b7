// When a batch of new entries goes to the views of a list or a page.
//
// schedule() after each append arms the timer unless it already runs; the batch goes
// out when it fires (or earlier, when the owner hands over on its own and calls
// handedOver()). Never inside the append itself: at the earliest after the caller's
// turn of the event loop.
//
//   FromFirstEntry      the batch time runs from the first entry of the batch.
//   SinceLastHandOver   the batch time runs from the last hand-over: an entry that
//                       comes a batch time or more after it goes at the next turn of
//                       the event loop (a paced entry costs no wait of its own).
#pragma once

#include <QElapsedTimer>

#include <functional>

class QObject;
class QTimer;

namespace bb {

class HandOverTimer {
public:
    enum class Pacing { FromFirstEntry, SinceLastHandOver };

    HandOverTimer(QObject* owner, int batchMs, Pacing pacing, std::function<void()> handOver);

    int batchMs() const { return m_batchMs; }
    void schedule();
    // The owner handed its batch over: the timer stops and the pacing restarts.
    void handedOver();
    void stop();

private:
    QTimer* m_timer;
    int m_batchMs;
    Pacing m_pacing;
    QElapsedTimer m_sinceHandOver;
};

}  // namespace bb
