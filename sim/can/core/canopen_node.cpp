#include "sim/can/core/canopen_node.h"

namespace cansim {

namespace {
constexpr std::uint16_t kInputs = 0x6000;
constexpr std::uint16_t kOutputs = 0x6200;
constexpr std::uint16_t kHeartbeatTime = 0x1017;
}  // namespace

CanopenNode::CanopenNode(CanopenNodeOptions options) : m_options(options)
{
    const std::uint8_t id = m_options.nodeId;
    m_od = {
        {0x1000, 0, 4, Access::ReadOnly, 0x00000191},  // device type: I/O module profile
        {0x1001, 0, 1, Access::ReadOnly, 0},           // error register
        {0x1008, 0, 4, Access::ReadOnly, 0x4D495343},  // device name "CSIM" (fits an expedited upload)
        {kHeartbeatTime, 0, 2, Access::ReadWrite, m_options.heartbeatMs},
        {0x1018, 0, 1, Access::ReadOnly, 4},           // identity: highest sub-index
        {0x1018, 1, 4, Access::ReadOnly, 0x000000BB},  // vendor-ID
        {0x1018, 2, 4, Access::ReadOnly, 0x00000C51},  // product code
        {0x1018, 3, 4, Access::ReadOnly, 0x00010002},  // revision
        {0x1018, 4, 4, Access::ReadOnly, 0x00C0FE00u + id},  // serial number
        {0x2000, 0, 1, Access::ReadWrite, 0},
        {0x2001, 0, 2, Access::ReadWrite, 0},
        {0x2002, 0, 4, Access::ReadWrite, 0},
        {0x2100, 0, 1, Access::Fault, 0},
        {kInputs, 0, 1, Access::ReadOnly, 8},
        {kOutputs, 0, 1, Access::ReadOnly, 8},
    };
    for (std::uint8_t s = 1; s <= 8; ++s) {
        m_od.push_back({kInputs, s, 1, Access::ReadOnly, 0});
        m_od.push_back({kOutputs, s, 1, Access::ReadWrite, 0});
    }
}

CanopenNode::Entry* CanopenNode::find(std::uint16_t index, std::uint8_t sub)
{
    for (Entry& e : m_od)
        if (e.index == index && e.sub == sub)
            return &e;
    return nullptr;
}

const CanopenNode::Entry* CanopenNode::find(std::uint16_t index, std::uint8_t sub) const
{
    return const_cast<CanopenNode*>(this)->find(index, sub);
}

bool CanopenNode::hasIndex(std::uint16_t index) const
{
    for (const Entry& e : m_od)
        if (e.index == index)
            return true;
    return false;
}

std::optional<std::uint32_t> CanopenNode::value(std::uint16_t index, std::uint8_t sub) const
{
    const Entry* e = find(index, sub);
    return e ? std::optional<std::uint32_t>(e->value) : std::nullopt;
}

std::array<std::uint8_t, 8> CanopenNode::inputs() const
{
    std::array<std::uint8_t, 8> in{};
    for (std::uint8_t s = 1; s <= 8; ++s)
        in[s - 1] = static_cast<std::uint8_t>(find(kInputs, s)->value);
    return in;
}

void CanopenNode::powerOn(CanBus& bus, Millis now)
{
    boot(bus, now, true);
}

void CanopenNode::boot(CanBus& bus, Millis now, bool resetApplication)
{
    if (resetApplication) {
        for (Entry& e : m_od)
            if (e.access == Access::ReadWrite)
                e.value = 0;
        for (std::uint8_t s = 1; s <= 8; ++s)
            find(kInputs, s)->value = 0;
    }
    // Communication parameters come back to their defaults on either reset.
    find(kHeartbeatTime, 0)->value = m_options.heartbeatMs;
    m_lastTpdo = inputs();
    m_state = NmtState::Initialising;
    bus.send(canlink::makeMessage(static_cast<std::uint16_t>(0x700 + nodeId()), {0x00}), this, now);
    enter(bus, NmtState::PreOperational, now);
    restartHeartbeat(now);
}

void CanopenNode::restartHeartbeat(Millis now)
{
    const std::uint32_t period = find(kHeartbeatTime, 0)->value;
    m_nextHeartbeat = period ? std::optional<Millis>(now + Millis(period)) : std::nullopt;
}

void CanopenNode::enter(CanBus& bus, NmtState s, Millis now)
{
    const bool wasOperational = m_state == NmtState::Operational;
    m_state = s;
    if (s == NmtState::Operational && !wasOperational) {
        sendTpdo(bus, now);
    } else if (s != NmtState::Operational) {
        m_nextTpdo.reset();
    }
}

void CanopenNode::onFrame(CanBus& bus, const TCANMessage& msg, Millis now)
{
    if (m_state == NmtState::Initialising)
        return;
    if (msg.ID == 0x000)
        onNmt(bus, msg, now);
    else if (msg.ID == 0x600 + nodeId())
        onSdo(bus, msg, now);
    else if (msg.ID == 0x200 + nodeId())
        onRpdo(bus, msg, now);
}

void CanopenNode::onNmt(CanBus& bus, const TCANMessage& msg, Millis now)
{
    if (msg.Len < 2 || (msg.Data[1] != 0 && msg.Data[1] != nodeId()))
        return;
    switch (msg.Data[0]) {
    case 0x01: enter(bus, NmtState::Operational, now); break;
    case 0x02: enter(bus, NmtState::Stopped, now); break;
    case 0x80: enter(bus, NmtState::PreOperational, now); break;
    case 0x81: boot(bus, now, true); break;
    case 0x82: boot(bus, now, false); break;
    default: break;
    }
}

void CanopenNode::sendAbort(CanBus& bus, const TCANMessage& request, std::uint32_t code, Millis now)
{
    bus.send(canlink::makeMessage(static_cast<std::uint16_t>(0x580 + nodeId()),
                                  {0x80, request.Data[1], request.Data[2], request.Data[3],
                                   static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(code >> 8),
                                   static_cast<std::uint8_t>(code >> 16), static_cast<std::uint8_t>(code >> 24)}),
             this, now);
}

void CanopenNode::onSdo(CanBus& bus, const TCANMessage& msg, Millis now)
{
    // SDO is no service of the stopped state, and an SDO frame always has 8 bytes.
    if (m_state == NmtState::Stopped || msg.Len != 8)
        return;
    const std::uint8_t command = msg.Data[0];
    const std::uint8_t ccs = command >> 5;
    if (ccs == 4)
        return;  // the client aborts: nothing is running here to stop
    if (ccs != 1 && ccs != 2) {
        sendAbort(bus, msg, abort_code::kCommandSpecifier, now);
        return;
    }
    const std::uint16_t index = static_cast<std::uint16_t>(msg.Data[1] | (msg.Data[2] << 8));
    const std::uint8_t sub = msg.Data[3];
    Entry* e = find(index, sub);
    if (!e) {
        sendAbort(bus, msg, hasIndex(index) ? abort_code::kNoSubIndex : abort_code::kNoObject, now);
        return;
    }
    if (e->access == Access::Fault) {
        sendAbort(bus, msg, abort_code::kGeneralError, now);
        return;
    }
    TCANMessage reply = canlink::makeMessage(static_cast<std::uint16_t>(0x580 + nodeId()),
                                             {0, msg.Data[1], msg.Data[2], sub, 0, 0, 0, 0});
    if (ccs == 2) {  // initiate upload: expedited, size stated
        reply.Data[0] = static_cast<std::uint8_t>(0x43 | ((4 - e->size) << 2));
        for (std::uint8_t i = 0; i < e->size; ++i)
            reply.Data[4 + i] = static_cast<std::uint8_t>(e->value >> (8 * i));
        bus.send(reply, this, now);
        return;
    }
    // Initiate download.
    const bool expedited = (command & 0x02) != 0;
    const bool sizeStated = (command & 0x01) != 0;
    if (!expedited) {
        sendAbort(bus, msg, abort_code::kUnsupportedAccess, now);  // segmented transfers are not served
        return;
    }
    if (e->access != Access::ReadWrite) {
        sendAbort(bus, msg, abort_code::kReadOnly, now);
        return;
    }
    const std::uint8_t length = sizeStated ? static_cast<std::uint8_t>(4 - ((command >> 2) & 0x03)) : e->size;
    if (length != e->size) {
        sendAbort(bus, msg, length > e->size ? abort_code::kLengthTooHigh : abort_code::kLengthTooLow, now);
        return;
    }
    std::uint32_t v = 0;
    for (std::uint8_t i = 0; i < length; ++i)
        v |= static_cast<std::uint32_t>(msg.Data[4 + i]) << (8 * i);
    e->value = v;
    reply.Data[0] = 0x60;
    bus.send(reply, this, now);
    written(bus, *e, now);
}

void CanopenNode::written(CanBus& bus, const Entry& e, Millis now)
{
    if (e.index == kHeartbeatTime) {
        restartHeartbeat(now);
    } else if (e.index == kOutputs) {
        find(kInputs, e.sub)->value = e.value;  // loopback wiring
        if (m_state == NmtState::Operational && inputs() != m_lastTpdo)
            sendTpdo(bus, now);
    }
}

void CanopenNode::onRpdo(CanBus& bus, const TCANMessage& msg, Millis now)
{
    if (m_state != NmtState::Operational)
        return;
    for (std::uint8_t i = 0; i < msg.bytes().size(); ++i) {
        Entry* out = find(kOutputs, static_cast<std::uint8_t>(i + 1));
        out->value = msg.Data[i];
        find(kInputs, out->sub)->value = out->value;
    }
    if (inputs() != m_lastTpdo)
        sendTpdo(bus, now);
}

void CanopenNode::setInput(CanBus& bus, std::uint8_t sub, std::uint8_t value, Millis now)
{
    Entry* in = find(kInputs, sub);
    if (!in || sub == 0)
        return;
    in->value = value;
    if (m_state == NmtState::Operational && inputs() != m_lastTpdo)
        sendTpdo(bus, now);
}

void CanopenNode::sendTpdo(CanBus& bus, Millis now)
{
    m_lastTpdo = inputs();
    bus.send(canlink::makeMessage(static_cast<std::uint16_t>(0x180 + nodeId()), m_lastTpdo), this, now);
    if (m_options.tpdoIntervalMs)
        m_nextTpdo = now + Millis(m_options.tpdoIntervalMs);
}

void CanopenNode::onTime(CanBus& bus, Millis now)
{
    if (m_nextHeartbeat && now >= *m_nextHeartbeat) {
        bus.send(canlink::makeMessage(static_cast<std::uint16_t>(0x700 + nodeId()), {static_cast<std::uint8_t>(m_state)}),
                 this, now);
        const Millis period(find(kHeartbeatTime, 0)->value);
        // Keep the beat on its grid; after a long stall start a fresh one instead of bursting.
        *m_nextHeartbeat += period;
        if (*m_nextHeartbeat <= now)
            *m_nextHeartbeat = now + period;
    }
    if (m_nextTpdo && now >= *m_nextTpdo && m_state == NmtState::Operational)
        sendTpdo(bus, now);
}

std::optional<Millis> CanopenNode::nextDeadline() const
{
    if (m_nextHeartbeat && m_nextTpdo)
        return std::min(*m_nextHeartbeat, *m_nextTpdo);
    return m_nextHeartbeat ? m_nextHeartbeat : m_nextTpdo;
}

}  // namespace cansim
