#include "common/ui/repeat_controller.h"

#include <QTimer>

namespace bb {

RepeatController::RepeatController(RepeatRules rules, QObject* parent)
    : QObject(parent), m_schedule(std::move(rules)), m_timer(new QTimer(this))
{
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(m_schedule.interval().tickMs);
    connect(m_timer, &QTimer::timeout, this, &RepeatController::tick);
}

void RepeatController::setExternalTick(bool external)
{
    m_external = external;
    if (external)
        m_timer->stop();
}

void RepeatController::setOn(bool on)
{
    m_schedule.setOn(on);
    if (on && !m_external)
        m_timer->start();
    else
        m_timer->stop();
    emit switched(on);
}

void RepeatController::selectInterval(int index)
{
    if (index < 0)
        return;
    m_schedule.selectInterval(static_cast<std::size_t>(index));
    m_timer->setInterval(m_schedule.interval().tickMs);
}

void RepeatController::tick()
{
    if (!m_schedule.isOn())
        return;
    const int sends = m_schedule.onTick(m_conditions ? m_conditions() : RepeatConditions{});
    if (sends > 0)
        emit due(sends);
}

}  // namespace bb
