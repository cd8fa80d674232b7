// RepeatController: the automatic repeat of Send on the Qt event loop. It owns the
// repeat timer and drives a RepeatSchedule with its ticks; when the schedule says
// so it announces how many telegrams are due, and the tool sends them.
//
// A tool whose repeat shares a timer with other work (a framing tick) sets an
// external tick and calls tick() from that timer; the controller's own timer then
// never runs. The conditions the rules ask for come from a function the tool sets.
#pragma once

#include "common/core/repeat_schedule.h"

#include <QObject>

#include <functional>

class QTimer;

namespace bb {

class RepeatController : public QObject {
    Q_OBJECT
public:
    explicit RepeatController(RepeatRules rules, QObject* parent = nullptr);

    void setExternalTick(bool external);
    void setConditions(std::function<RepeatConditions()> conditions) { m_conditions = std::move(conditions); }

    void setOn(bool on);
    void toggle() { setOn(!isOn()); }
    bool isOn() const { return m_schedule.isOn(); }
    // Also re-arms a running timer at the new interval's tick.
    void selectInterval(int index);
    const RepeatSchedule& schedule() const { return m_schedule; }
    QTimer* timer() const { return m_timer; }

    // One tick of the repeat timer.
    void tick();

signals:
    void switched(bool on);
    void due(int sends);

private:
    RepeatSchedule m_schedule;
    QTimer* m_timer;
    bool m_external = false;
    std::function<RepeatConditions()> m_conditions;
};

}  // namespace bb
