#include "profibus/core/master_schedule.h"

namespace tolvik {

void MasterSchedule::startPolling(Millis now)
{
    if (!m_poll.armed())
        m_poll.arm(now + Millis(m_timing.pollMs));
}

void MasterSchedule::stopPolling()
{
    m_poll.clear();
}

void MasterSchedule::startLineWatch(Millis now)
{
    m_lineWatch.arm(now + Millis(m_timing.lineWatchMs));
}

void MasterSchedule::stopLineWatch()
{
    m_lineWatch.clear();
}

bool MasterSchedule::beginStopConn(bool closed, Millis now)
{
    if (m_stopConn.armed())
        return false;
    if (closed)
        push(MasterEvent::Kind::DestroyConnection);
    else
        m_stopConn.arm(now + Millis(m_timing.stopConnGiveUpMs));
    return true;
}

void MasterSchedule::onClosedIndication()
{
    if (!m_stopConn.armed())
        return;
    m_stopConn.clear();
    push(MasterEvent::Kind::DestroyConnection);
}

void MasterSchedule::beginCloseWait(std::uint32_t job, Millis now)
{
    m_closeJob = job;
    m_closeWait.arm(now + Millis(m_timing.closeWaitMs));
}

void MasterSchedule::onCloseResult(std::uint32_t job)
{
    if (!m_closeWait.armed() || job != m_closeJob)
        return;
    m_closeWait.clear();
    push(MasterEvent::Kind::CloseEnded);
}

void MasterSchedule::onTime(Millis now)
{
    if (m_closeWait.due(now)) {
        m_closeWait.clear();
        push(MasterEvent::Kind::CloseEnded, true);
    }
    if (m_stopConn.due(now)) {
        m_stopConn.clear();
        push(MasterEvent::Kind::DestroyConnection, true);
    }
    if (m_poll.due(now)) {
        m_poll.rearmPeriodic(Millis(m_timing.pollMs), now);
        push(MasterEvent::Kind::Poll);
    }
    if (m_lineWatch.due(now)) {
        m_lineWatch.rearmPeriodic(Millis(m_timing.lineWatchMs), now);
        push(MasterEvent::Kind::WatchLine);
    }
}

std::optional<Millis> MasterSchedule::nextDeadline() const
{
    return bb::Earliest({m_poll.at(), m_lineWatch.at(), m_stopConn.at(), m_closeWait.at()});
}

}  // namespace tolvik
