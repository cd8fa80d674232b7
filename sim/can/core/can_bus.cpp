#include "sim/can/core/can_bus.h"

namespace cansim {

void CanBus::powerOn(Millis now)
{
    for (CanStation* s : m_stations)
        s->powerOn(*this, now);
}

void CanBus::send(const TCANMessage& msg, const CanStation* from, Millis now)
{
    m_queue.push_back({msg, from, now});
    pump();
}

void CanBus::pump()
{
    if (m_delivering)
        return;  // the outer pump delivers it after the current frame
    m_delivering = true;
    while (!m_queue.empty()) {
        const Pending p = m_queue.front();
        m_queue.pop_front();
        if (m_tap)
            m_tap(p.msg, p.from, p.now);
        for (CanStation* s : m_stations)
            if (s != p.from)
                s->onFrame(*this, p.msg, p.now);
    }
    m_delivering = false;
}

void CanBus::onTime(Millis now)
{
    for (CanStation* s : m_stations)
        s->onTime(*this, now);
}

std::optional<Millis> CanBus::nextDeadline() const
{
    std::optional<Millis> next;
    for (const CanStation* s : m_stations) {
        const auto d = s->nextDeadline();
        if (d && (!next || *d < *next))
            next = d;
    }
    return next;
}

}  // namespace cansim
