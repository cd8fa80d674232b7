/*
 * Arms a single-shot timer that calls the owner's hand-over function, with the wait counted either
 * from the batch's first entry or from the last hand-over.
 */
#include "common/ui/hand_over_timer.h"

#include <QTimer>

#include <algorithm>

namespace bb {

HandOverTimer::HandOverTimer(QObject* owner, int batchMs, Pacing pacing, std::function<void()> handOver)
    : m_timer(new QTimer(owner)), m_batchMs(batchMs), m_pacing(pacing)
{
    m_timer->setSingleShot(true);
    // With the owner as context, the call runs in the owner's thread and is dropped once the owner
    // is gone.
    QObject::connect(m_timer, &QTimer::timeout, owner, std::move(handOver));
}

void HandOverTimer::schedule()
{
    if (m_timer->isActive())
        return;
    qint64 wait = m_batchMs;
    // Example: with 100 ms batches and 30 ms since the last hand-over, the wait is 70 ms; after
    // 150 ms it is 0.
    if (m_pacing == Pacing::SinceLastHandOver && m_sinceHandOver.isValid())
        wait = std::max<qint64>(0, m_batchMs - m_sinceHandOver.elapsed());
    else if (m_pacing == Pacing::SinceLastHandOver)
        wait = 0;
    m_timer->start(static_cast<int>(wait));
}

void HandOverTimer::handedOver()
{
    m_timer->stop();
    m_sinceHandOver.start();
}

void HandOverTimer::stop()
{
    m_timer->stop();
}

}  // namespace bb
