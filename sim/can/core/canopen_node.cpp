#include "sim/can/core/canopen_node.h"

#include <algorithm>
#include <string_view>

namespace cansim {

namespace {
constexpr std::uint16_t kInputs = 0x6000;
constexpr std::uint16_t kOutputs = 0x6200;
constexpr std::uint16_t kHeartbeatTime = 0x1017;
}  // namespace

namespace {

std::vector<std::uint8_t> text(std::string_view t)
{
    return {t.begin(), t.end()};
}

}  // namespace

std::uint32_t CanopenNode::Entry::number() const
{
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < data.size() && i < 4; ++i)
        v |= static_cast<std::uint32_t>(data[i]) << (8 * i);
    return v;
}

void CanopenNode::Entry::setNumber(std::uint32_t v)
{
    data.assign(size, 0);
    for (std::size_t i = 0; i < size && i < 4; ++i)
        data[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

CanopenNode::CanopenNode(CanopenNodeOptions options) : m_options(options)
{
    const std::uint8_t id = m_options.nodeId;
    const auto number = [](std::uint16_t index, std::uint8_t sub, std::size_t size, Access access, std::uint32_t v) {
        Entry e{index, sub, size, access, {}};
        e.setNumber(v);
        return e;
    };
    m_od = {
        number(0x1000, 0, 4, Access::ReadOnly, 0x00000191),  // device type: I/O module profile
        number(0x1001, 0, 1, Access::ReadOnly, 0),           // error register
        // device name and software version: longer than an expedited upload takes
        {0x1008, 0, 20, Access::ReadOnly, text("Busbench CANopen sim")},
        {0x100A, 0, 5, Access::ReadOnly, text("1.0.7")},
        number(kHeartbeatTime, 0, 2, Access::ReadWrite, m_options.heartbeatMs),
        number(0x1018, 0, 1, Access::ReadOnly, 4),           // identity: highest sub-index
        number(0x1018, 1, 4, Access::ReadOnly, 0x000000BB),  // vendor-ID
        number(0x1018, 2, 4, Access::ReadOnly, 0x00000C51),  // product code
        number(0x1018, 3, 4, Access::ReadOnly, 0x00010002),  // revision
        number(0x1018, 4, 4, Access::ReadOnly, 0x00C0FE00u + id),  // serial number
        number(0x2000, 0, 1, Access::ReadWrite, 0),
        number(0x2001, 0, 2, Access::ReadWrite, 0),
        number(0x2002, 0, 4, Access::ReadWrite, 0),
        number(0x2100, 0, 1, Access::Fault, 0),
        {0x2200, 0, 100, Access::ReadWrite, std::vector<std::uint8_t>(100, 0), true},  // a DOMAIN
        number(kInputs, 0, 1, Access::ReadOnly, 8),
        number(kOutputs, 0, 1, Access::ReadOnly, 8),
    };
    for (std::uint8_t s = 1; s <= 8; ++s) {
        m_od.push_back(number(kInputs, s, 1, Access::ReadOnly, 0));
        m_od.push_back(number(kOutputs, s, 1, Access::ReadWrite, 0));
    }
    if (!m_options.dictionary.empty())
        serveDictionary(m_options.dictionary);
    for (Entry& e : m_od)
        e.initial = e.data;
}

void CanopenNode::serveDictionary(const std::vector<ObjectSpec>& objects)
{
    std::vector<Entry> builtIn = std::move(m_od);
    m_od.clear();
    for (const ObjectSpec& o : objects) {
        Entry e{o.index, o.sub, std::max(o.size, o.value.size()), o.writable ? Access::ReadWrite : Access::ReadOnly,
                o.value, o.variable};
        if (!e.variable)
            e.data.resize(e.size);
        m_od.push_back(std::move(e));
    }
    for (Entry& e : builtIn) {
        const bool needed = e.index == kHeartbeatTime || e.index == kInputs || e.index == kOutputs;
        if (needed && !find(e.index, e.sub))
            m_od.push_back(std::move(e));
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
    return e ? std::optional<std::uint32_t>(e->number()) : std::nullopt;
}

std::optional<std::vector<std::uint8_t>> CanopenNode::bytes(std::uint16_t index, std::uint8_t sub) const
{
    const Entry* e = find(index, sub);
    return e ? std::optional<std::vector<std::uint8_t>>(e->data) : std::nullopt;
}

std::array<std::uint8_t, 8> CanopenNode::inputs() const
{
    std::array<std::uint8_t, 8> in{};
    for (std::uint8_t s = 1; s <= 8; ++s)
        in[s - 1] = static_cast<std::uint8_t>(find(kInputs, s)->number());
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
                e.data = e.initial;
        for (std::uint8_t s = 1; s <= 8; ++s)
            find(kInputs, s)->setNumber(0);
    }
    // Communication parameters come back to their defaults on either reset.
    find(kHeartbeatTime, 0)->setNumber(m_options.heartbeatMs);
    m_segmented.reset();
    m_lastTpdo = inputs();
    m_state = NmtState::Initialising;
    bus.send(canlink::makeMessage(static_cast<std::uint16_t>(0x700 + nodeId()), {0x00}), this, now);
    enter(bus, NmtState::PreOperational, now);
    restartHeartbeat(now);
}

void CanopenNode::restartHeartbeat(Millis now)
{
    const std::uint32_t period = find(kHeartbeatTime, 0)->number();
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

void CanopenNode::sendSdo(CanBus& bus, std::array<std::uint8_t, 8> data, Millis now)
{
    bus.send(canlink::makeMessage(static_cast<std::uint16_t>(0x580 + nodeId()), data), this, now);
}

void CanopenNode::sendAbort(CanBus& bus, std::uint16_t index, std::uint8_t sub, std::uint32_t code, Millis now)
{
    sendSdo(bus,
            {0x80, static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(index >> 8), sub,
             static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(code >> 8), static_cast<std::uint8_t>(code >> 16),
             static_cast<std::uint8_t>(code >> 24)},
            now);
}

void CanopenNode::sendAbort(CanBus& bus, const TCANMessage& request, std::uint32_t code, Millis now)
{
    sendAbort(bus, static_cast<std::uint16_t>(request.Data[1] | (request.Data[2] << 8)), request.Data[3], code, now);
}

void CanopenNode::onSdo(CanBus& bus, const TCANMessage& msg, Millis now)
{
    // SDO is no service of the stopped state, and an SDO frame always has 8 bytes.
    if (m_state == NmtState::Stopped || msg.Len != 8)
        return;
    const std::uint8_t ccs = msg.Data[0] >> 5;
    switch (ccs) {
    case 4: m_segmented.reset(); return;  // the client aborts
    case 3: onUploadSegment(bus, msg, now); return;
    case 0: onDownloadSegment(bus, msg, now); return;
    case 1:
    case 2: break;
    default: sendAbort(bus, msg, abort_code::kCommandSpecifier, now); return;
    }
    // A new initiate ends a transfer left open.
    m_segmented.reset();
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
    if (ccs == 2)
        onInitiateUpload(bus, msg, *e, now);
    else
        onInitiateDownload(bus, msg, *e, now);
}

void CanopenNode::onInitiateUpload(CanBus& bus, const TCANMessage& msg, Entry& e, Millis now)
{
    std::array<std::uint8_t, 8> reply{0, msg.Data[1], msg.Data[2], msg.Data[3], 0, 0, 0, 0};
    const std::size_t n = e.data.size();
    if (n >= 1 && n <= 4) {  // expedited, size stated
        reply[0] = static_cast<std::uint8_t>(0x43 | ((4 - n) << 2));
        for (std::size_t i = 0; i < n; ++i)
            reply[4 + i] = e.data[i];
    } else {  // segmented, size indicated (an empty value too: one empty last segment)
        reply[0] = 0x41;
        for (int i = 0; i < 4; ++i)
            reply[4 + i] = static_cast<std::uint8_t>(n >> (8 * i));
        m_segmented = Segmented{true, e.index, e.sub, e.data};
    }
    sendSdo(bus, reply, now);
}

void CanopenNode::onInitiateDownload(CanBus& bus, const TCANMessage& msg, Entry& e, Millis now)
{
    const std::uint8_t command = msg.Data[0];
    const bool expedited = (command & 0x02) != 0;
    const bool sizeStated = (command & 0x01) != 0;
    if (e.access != Access::ReadWrite) {
        sendAbort(bus, msg, abort_code::kReadOnly, now);
        return;
    }
    // Without a size an expedited write carries what fits its four bytes.
    std::size_t length = expedited ? std::min<std::size_t>(e.size, 4) : e.size;
    if (sizeStated)
        length = expedited ? std::size_t(4 - ((command >> 2) & 0x03))
                           : std::size_t(msg.Data[4] | (msg.Data[5] << 8) | (msg.Data[6] << 16) |
                                         (std::uint32_t(msg.Data[7]) << 24));
    const bool fits = e.variable ? length >= 1 && length <= e.size : length == e.size;
    if (!fits) {
        sendAbort(bus, msg, length > e.size ? abort_code::kLengthTooHigh : abort_code::kLengthTooLow, now);
        return;
    }
    if (expedited) {
        e.data.assign(msg.Data.begin() + 4, msg.Data.begin() + 4 + static_cast<std::ptrdiff_t>(length));
    } else {
        Segmented t{false, e.index, e.sub};
        t.size = static_cast<std::uint32_t>(length);
        m_segmented = t;
    }
    sendSdo(bus, {0x60, msg.Data[1], msg.Data[2], msg.Data[3], 0, 0, 0, 0}, now);
    if (expedited)
        written(bus, e, now);
}

bool CanopenNode::toggleDue(CanBus& bus, const TCANMessage& msg, Millis now)
{
    if (((msg.Data[0] & 0x10) != 0) == m_segmented->toggle)
        return true;
    sendAbort(bus, m_segmented->index, m_segmented->sub, abort_code::kToggle, now);
    m_segmented.reset();
    return false;
}

void CanopenNode::onUploadSegment(CanBus& bus, const TCANMessage& msg, Millis now)
{
    if (!m_segmented || !m_segmented->upload) {
        sendAbort(bus, msg, abort_code::kCommandSpecifier, now);  // no transfer to go on with
        return;
    }
    if (!toggleDue(bus, msg, now))
        return;
    Segmented& t = *m_segmented;
    const std::size_t n = std::min<std::size_t>(7, t.data.size() - t.offset);
    const bool last = t.offset + n == t.data.size();
    const bool toggle = m_options.sdoToggleFault ? !t.toggle : t.toggle;
    std::array<std::uint8_t, 8> reply{};
    reply[0] = static_cast<std::uint8_t>((toggle ? 0x10 : 0) | ((7 - n) << 1) | (last ? 1 : 0));
    for (std::size_t i = 0; i < n; ++i)
        reply[1 + i] = t.data[t.offset + i];
    t.offset += n;
    t.toggle = !t.toggle;
    if (last)
        m_segmented.reset();
    sendSdo(bus, reply, now);
}

void CanopenNode::onDownloadSegment(CanBus& bus, const TCANMessage& msg, Millis now)
{
    if (!m_segmented || m_segmented->upload) {
        sendAbort(bus, msg, abort_code::kCommandSpecifier, now);  // no transfer to go on with
        return;
    }
    if (!toggleDue(bus, msg, now))
        return;
    Segmented& t = *m_segmented;
    const std::size_t n = 7 - ((msg.Data[0] >> 1) & 0x07);
    const bool last = (msg.Data[0] & 0x01) != 0;
    t.data.insert(t.data.end(), msg.Data.begin() + 1, msg.Data.begin() + 1 + static_cast<std::ptrdiff_t>(n));
    if (t.data.size() > t.size || (last && t.data.size() != t.size)) {
        sendAbort(bus, t.index, t.sub, t.data.size() > t.size ? abort_code::kLengthTooHigh : abort_code::kLengthTooLow,
                  now);
        m_segmented.reset();
        return;
    }
    const std::uint8_t confirm = t.toggle ? 0x30 : 0x20;
    t.toggle = !t.toggle;
    if (!last) {
        sendSdo(bus, {confirm, 0, 0, 0, 0, 0, 0, 0}, now);
        return;
    }
    Entry* e = find(t.index, t.sub);
    e->data = std::move(t.data);
    m_segmented.reset();
    sendSdo(bus, {confirm, 0, 0, 0, 0, 0, 0, 0}, now);
    written(bus, *e, now);
}

void CanopenNode::written(CanBus& bus, const Entry& e, Millis now)
{
    if (e.index == kHeartbeatTime) {
        restartHeartbeat(now);
    } else if (e.index == kOutputs) {
        find(kInputs, e.sub)->setNumber(e.number());  // loopback wiring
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
        out->setNumber(msg.Data[i]);
        find(kInputs, out->sub)->setNumber(msg.Data[i]);
    }
    if (inputs() != m_lastTpdo)
        sendTpdo(bus, now);
}

void CanopenNode::setInput(CanBus& bus, std::uint8_t sub, std::uint8_t value, Millis now)
{
    Entry* in = find(kInputs, sub);
    if (!in || sub == 0)
        return;
    in->setNumber(value);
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
        const Millis period(find(kHeartbeatTime, 0)->number());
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
