// Cyclic I/O connection state.
#include "ethernetip/core/io_connection.h"

#include <algorithm>

namespace gristel {

void IoConnection::prepare(std::uint32_t connectionSerial, std::uint16_t otSize, std::uint16_t ttSize)
{
    m_serial = connectionSerial;
    m_otId = ConnectionIdsFromSerial(connectionSerial).otId;
    m_toId.reset();
    m_otSize = std::clamp<std::uint16_t>(otSize, 1, kMaxOtSize);
    m_ttSize = std::clamp<std::uint16_t>(ttSize, 1, kMaxTtSize);
    m_watchdog = 0;
    m_encapSequence = 1;
    m_lastInputSequence = 0;
    m_haveInput = false;
    m_output.fill(0);
    m_input.fill(0);
}

void IoConnection::opened(std::optional<std::uint32_t> deviceOtId, std::optional<std::uint32_t> deviceToId)
{
    m_otId = deviceOtId.value_or(ConnectionIdsFromSerial(m_serial).otId);
    m_toId = deviceToId;
    m_state = kAwaitingInput;
}

IoConnection::Tick IoConnection::tick()
{
    Tick t;
    if (m_state == kIdle)
        return t;
    OutputFrameFields f;
    f.connectionId = m_otId;
    f.encapSequence = m_encapSequence;
    f.cipSequence = m_cipSequence;
    f.data = outputData();
    t.frame = ByteSpan(m_frame.data(), BuildOutputFrame(f, m_frame));
    ++m_encapSequence;
    ++m_watchdog;
    t.watchdogExpired = m_watchdog > kWatchdogLimit;
    return t;
}

IoConnection::Input IoConnection::onDatagram(ByteSpan datagram)
{
    Input in;
    const InputFrame f = ReadInputFrame(datagram);
    // A frame of another connection (or none) neither feeds the watchdog nor shows.
    if (m_toId && !(f.hasConnectionId && f.connectionId == *m_toId)) {
        in.taken = false;
        return in;
    }
    if (m_state == kAwaitingInput && f.hasItemCount && f.itemCountLow == 2) {
        m_state = kReceiving;
        in.connectedNow = true;
    }
    m_watchdog = 0;
    // A datagram too short to carry a sequence count carries no data either.
    if (!f.hasSequence)
        return in;
    // The first frame of a connection is always new: an adapter may start its count
    // at 0 and raise it only when its inputs change, and its inputs must still show.
    if (!m_haveInput || f.cipSequence != m_lastInputSequence) {
        const std::size_t n = std::min(f.data.size(), m_input.size());
        std::copy_n(f.data.begin(), n, m_input.begin());
        in.newData = true;
    }
    m_lastInputSequence = f.cipSequence;
    m_haveInput = true;
    return in;
}

void IoConnection::setOutput(ByteSpan bytes)
{
    const std::size_t n = std::min<std::size_t>(bytes.size(), m_otSize);
    std::copy_n(bytes.begin(), n, m_output.begin());
    ++m_cipSequence;
}

}  // namespace gristel
