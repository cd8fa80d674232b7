#include "profinet/core/address_proposal.h"

namespace holvast {

void AddressProposal::start(std::uint32_t own, bb::Millis now)
{
    stop();
    if (own == 0)
        return;
    m_address = own;
    m_next.arm(now + m_pause);
}

void AddressProposal::stop()
{
    m_next.clear();
    m_waiting = false;
    ++m_probe;  // an outcome still on its way belongs to no probe now
}

void AddressProposal::onTime(bb::Millis now)
{
    if (!m_next.due(now))
        return;
    m_next.clear();
    if ((m_address & 0xFF) >= 254) {
        m_events.push({Event::Kind::NoneFree});
        return;
    }
    ++m_address;
    ++m_probe;
    m_waiting = true;
    m_events.push({Event::Kind::Probe, m_address, m_probe});
}

void AddressProposal::echoDone(int probe, bool answered, bb::Millis now)
{
    if (!awaits(probe))
        return;
    m_waiting = false;
    if (!answered) {
        m_events.push({Event::Kind::Proposed, m_address});
        return;
    }
    m_next.arm(now + m_pause);
}

}  // namespace holvast
