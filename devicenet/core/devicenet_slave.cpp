#include "devicenet/core/devicenet_slave.h"

#include <algorithm>

namespace murvane {

void TDeviceNetSlave::Clear()
{
    ProducedSize = 0;
    ConsumedSize = 0;
    SlaveState = DnSlaveState::Idle;
    OutputData.fill(0);
    SentOutput.fill(0);
    InputData.fill(0);
    PreviousInput.fill(0);
    poll = PollTrack{};
}

bool TDeviceNetSlave::UpdateInput()
{
    const std::size_t n = std::min<std::size_t>(ProducedSize, kDataSize);
    const bool changed = !std::equal(InputData.begin(), InputData.begin() + n, PreviousInput.begin());
    std::copy_n(InputData.begin(), n, PreviousInput.begin());
    return changed;
}

bool TDeviceNetSlaveList::remove(const TDeviceNetSlave& s)
{
    const auto it = std::find(m_slaves.begin(), m_slaves.end(), &s);
    if (it == m_slaves.end())
        return false;
    m_slaves.erase(it);
    if (m_index >= m_slaves.size())
        m_index = 0;
    return true;
}

bool TDeviceNetSlaveList::contains(const TDeviceNetSlave& s) const
{
    return std::find(m_slaves.begin(), m_slaves.end(), &s) != m_slaves.end();
}

TDeviceNetSlave* TDeviceNetSlaveList::FindByMAC(std::uint8_t mac) const
{
    for (TDeviceNetSlave* s : m_slaves)
        if (s->MACID == mac)
            return s;
    return nullptr;
}

std::size_t TDeviceNetSlaveList::next()
{
    m_index = m_slaves.empty() ? 0 : (m_index + 1) % m_slaves.size();
    return m_index;
}

}  // namespace murvane
