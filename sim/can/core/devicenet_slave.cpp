#include "sim/can/core/devicenet_slave.h"

#include <algorithm>
#include <string_view>

namespace cansim {

namespace {

constexpr std::uint8_t kAllocate = 0x4B;
constexpr std::uint8_t kRelease = 0x4C;
constexpr std::uint8_t kGet = 0x0E;
constexpr std::uint8_t kSet = 0x10;
constexpr std::uint8_t kResponse = 0x80;
constexpr std::uint8_t kErrorResponse = 0x94;

// General status codes.
constexpr std::uint8_t kResourceUnavailable = 0x02;
constexpr std::uint8_t kServiceNotSupported = 0x08;
constexpr std::uint8_t kAlreadyInState = 0x0B;
constexpr std::uint8_t kStateConflict = 0x0C;
constexpr std::uint8_t kNotSettable = 0x0E;
constexpr std::uint8_t kNotEnoughData = 0x13;
constexpr std::uint8_t kAttributeNotSupported = 0x14;
constexpr std::uint8_t kTooMuchData = 0x15;
constexpr std::uint8_t kNoObject = 0x16;
constexpr std::uint8_t kInvalidParameter = 0x20;

// Fragment protocol byte: type in bits 7..6, count in bits 5..0.
constexpr std::uint8_t kFirst = 0x00;
constexpr std::uint8_t kMiddle = 0x40;
constexpr std::uint8_t kLast = 0x80;
constexpr std::uint8_t kAck = 0xC0;
constexpr std::uint8_t kTypeMask = 0xC0;
constexpr std::uint8_t kCountMask = 0x3F;

constexpr std::string_view kProductName = "Busbench DeviceNet sim";

void putUint(std::vector<std::uint8_t>& v, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        v.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

TCANMessage frameOf(std::uint16_t id, std::span<const std::uint8_t> data)
{
    return canlink::makeMessage(id, data);
}

}  // namespace

DeviceNetSlave::DeviceNetSlave(DeviceNetSlaveOptions options) : m_options(options)
{
    m_options.macId &= 0x3F;
    m_options.producedSize = static_cast<std::uint8_t>(std::min<std::size_t>(m_options.producedSize, kMaxData));
    m_options.consumedSize = static_cast<std::uint8_t>(std::min<std::size_t>(m_options.consumedSize, kMaxData));
}

std::uint16_t DeviceNetSlave::id(std::uint8_t messageId) const
{
    return static_cast<std::uint16_t>(0x400 + m_options.macId * 8 + messageId);
}

void DeviceNetSlave::setInputs(std::span<const std::uint8_t> bytes)
{
    std::copy_n(bytes.begin(), std::min(bytes.size(), kMaxData), m_inputs.begin());
}

void DeviceNetSlave::sendDuplicateMacCheck(CanBus& bus, Millis now)
{
    // Physical port 0, request; vendor ID and serial number little-endian.
    std::vector<std::uint8_t> d{0x00};
    putUint(d, m_options.vendorId, 2);
    putUint(d, m_options.serialNumber, 4);
    bus.send(frameOf(id(7), d), this, now);
}

void DeviceNetSlave::onFrame(CanBus& bus, const TCANMessage& msg, Millis now)
{
    if (m_mode == DeviceNetSlaveMode::Silent || msg.ID < 0x400 || msg.ID > 0x5FF)
        return;
    if (((msg.ID >> 3) & 0x3F) != m_options.macId)
        return;
    switch (msg.ID & 0x07) {
    case 6: onUnconnected(bus, msg, now); break;
    case 4:
        if (m_mode == DeviceNetSlaveMode::Answering && explicitAllocated())
            onExplicit(bus, msg, now);
        break;
    case 5:
        if (m_mode == DeviceNetSlaveMode::Answering && pollAllocated() && m_pollEstablished)
            onPoll(bus, msg, now);
        break;
    default: break;
    }
}

void DeviceNetSlave::error(CanBus& bus, std::uint8_t header, std::uint8_t general, Millis now)
{
    ++m_stats.errorResponses;
    const std::uint8_t d[] = {header, kErrorResponse, general, 0xFF};  // no additional code
    bus.send(frameOf(id(3), d), this, now);
}

// Allocate and Release through the Group 2 only unconnected port.
void DeviceNetSlave::onUnconnected(CanBus& bus, const TCANMessage& msg, Millis now)
{
    const auto b = msg.bytes();
    if (b.size() < 2)
        return;
    const std::uint8_t header = b[0] & 0x3F;  // answered to the requester's MAC ID
    const std::uint8_t service = b[1];
    if (service != kAllocate && service != kRelease) {
        error(bus, header, kServiceNotSupported, now);
        return;
    }
    if (b.size() < (service == kAllocate ? 6u : 5u)) {
        error(bus, header, kNotEnoughData, now);
        return;
    }
    if (b[2] != 3 || b[3] != 1) {
        error(bus, header, kNoObject, now);
        return;
    }
    const std::uint8_t choice = b[4];
    if (choice == 0) {
        error(bus, header, kInvalidParameter, now);
        return;
    }
    if (choice & ~(kExplicit | kPoll)) {
        error(bus, header, kResourceUnavailable, now);  // strobe, COS, cyclic: not offered
        return;
    }
    if (service == kAllocate) {
        const std::uint8_t allocator = b[5] & 0x3F;
        if (m_master != kNoMaster && m_master != allocator) {
            error(bus, header, kStateConflict, now);
            return;
        }
        if (m_allocated & choice) {
            error(bus, header, kAlreadyInState, now);
            return;
        }
        m_allocated |= choice;
        m_master = allocator;
        if (choice & kPoll) {
            m_pollEstablished = false;  // configuring until its packet rate is set
            m_epr[1] = 0;
        }
        const std::uint8_t d[] = {header, static_cast<std::uint8_t>(kAllocate | kResponse), 0x00};  // body format 8/8
        bus.send(frameOf(id(3), d), this, now);
        return;
    }
    if ((m_allocated & choice) != choice) {
        error(bus, header, kAlreadyInState, now);
        return;
    }
    m_allocated &= static_cast<std::uint8_t>(~choice);
    if (choice & kPoll)
        m_pollEstablished = false;
    if (m_allocated == 0)
        m_master = kNoMaster;
    const std::uint8_t d[] = {header, static_cast<std::uint8_t>(kRelease | kResponse)};
    bus.send(frameOf(id(3), d), this, now);
}

std::optional<std::vector<std::uint8_t>> DeviceNetSlave::attribute(std::uint8_t cls, std::uint8_t instance,
                                                                   std::uint8_t attr, std::uint8_t& general) const
{
    std::vector<std::uint8_t> v;
    general = kAttributeNotSupported;
    if (cls == 5) {
        const bool poll = instance == 2;
        if ((instance != 1 && instance != 2) || (poll ? !pollAllocated() : !explicitAllocated())) {
            general = kNoObject;
            return std::nullopt;
        }
        switch (attr) {
        case 1: v.push_back(poll && !m_pollEstablished ? 1 : 3); break;  // configuring / established
        case 2: v.push_back(poll ? 1 : 0); break;                         // I/O / explicit
        case 7: putUint(v, poll ? m_options.producedSize : 8, 2); break;
        case 8: putUint(v, poll ? m_options.consumedSize : 8, 2); break;
        case 9: putUint(v, m_epr[poll ? 1 : 0], 2); break;
        default: return std::nullopt;
        }
        return v;
    }
    if (cls == 3 || cls == 1) {
        if (instance != 1) {
            general = kNoObject;
            return std::nullopt;
        }
        if (cls == 3 && attr == 1) {
            v.push_back(m_options.macId);
        } else if (cls == 1 && attr == 1) {
            putUint(v, m_options.vendorId, 2);
        } else if (cls == 1 && attr == 6) {
            putUint(v, m_options.serialNumber, 4);
        } else if (cls == 1 && attr == 7) {
            v.push_back(static_cast<std::uint8_t>(kProductName.size()));
            v.insert(v.end(), kProductName.begin(), kProductName.end());
        } else {
            return std::nullopt;
        }
        return v;
    }
    general = kNoObject;
    return std::nullopt;
}

void DeviceNetSlave::onExplicit(CanBus& bus, const TCANMessage& msg, Millis now)
{
    const auto b = msg.bytes();
    if (b.size() < 2)
        return;
    if (b[0] & 0x80) {
        // Fragmented: only the master's acknowledgements of our answer are expected.
        if ((b[1] & kTypeMask) == kAck && !m_answer.empty() && (b[1] & kCountMask) == m_answerFragment) {
            if (m_answerSent < m_answer.size()) {
                ++m_answerFragment;
                sendNextFragment(bus, now);
            } else {
                m_answer.clear();
            }
        }
        return;
    }
    ++m_stats.explicitRequests;
    const std::uint8_t header = static_cast<std::uint8_t>((b[0] & 0x40) | (m_master & 0x3F));
    const std::uint8_t service = b[1];
    if (service != kGet && service != kSet) {
        error(bus, header, kServiceNotSupported, now);
        return;
    }
    if (b.size() < 5) {
        error(bus, header, kNotEnoughData, now);
        return;
    }
    const std::uint8_t cls = b[2], instance = b[3], attr = b[4];
    std::uint8_t general = 0;
    const auto value = attribute(cls, instance, attr, general);
    if (service == kGet) {
        if (m_options.strictRequestLength && b.size() > 5) {
            error(bus, header, kTooMuchData, now);
            return;
        }
        if (!value) {
            error(bus, header, general, now);
            return;
        }
        std::vector<std::uint8_t> body{static_cast<std::uint8_t>(kGet | kResponse)};
        body.insert(body.end(), value->begin(), value->end());
        answer(bus, header, body, now);
        return;
    }
    // Set: the expected packet rate is the one settable attribute.
    if (!value) {
        error(bus, header, general, now);
        return;
    }
    if (cls != 5 || attr != 9) {
        error(bus, header, kNotSettable, now);
        return;
    }
    if (b.size() != 7) {
        error(bus, header, b.size() < 7 ? kNotEnoughData : kTooMuchData, now);
        return;
    }
    const auto rate = static_cast<std::uint16_t>(b[5] | (b[6] << 8));
    m_epr[instance == 2 ? 1 : 0] = rate;
    if (instance == 2)
        m_pollEstablished = true;
    const std::uint8_t body[] = {static_cast<std::uint8_t>(kSet | kResponse), b[5], b[6]};  // the rate in use
    answer(bus, header, body, now);
}

void DeviceNetSlave::answer(CanBus& bus, std::uint8_t header, std::span<const std::uint8_t> body, Millis now)
{
    if (body.size() <= 7) {
        std::vector<std::uint8_t> d{header};
        d.insert(d.end(), body.begin(), body.end());
        bus.send(frameOf(id(3), d), this, now);
        return;
    }
    m_answer.assign(body.begin(), body.end());
    m_answerHeader = header;
    m_answerSent = 0;
    m_answerFragment = 0;
    sendNextFragment(bus, now);
}

// Explicit fragments: header with the fragment bit, the fragment byte, 6 body bytes.
void DeviceNetSlave::sendNextFragment(CanBus& bus, Millis now)
{
    const std::size_t n = std::min<std::size_t>(6, m_answer.size() - m_answerSent);
    const std::uint8_t type = m_answerSent == 0 ? kFirst : (m_answerSent + n == m_answer.size() ? kLast : kMiddle);
    TCANMessage m;
    m.ID = id(3);
    m.Data[0] = static_cast<std::uint8_t>(m_answerHeader | 0x80);
    m.Data[1] = static_cast<std::uint8_t>(type | (m_answerFragment & kCountMask));
    for (std::size_t i = 0; i < n; ++i)
        m.Data[2 + i] = m_answer[m_answerSent + i];
    m.Len = static_cast<std::uint8_t>(2 + n);
    m_answerSent += n;
    bus.send(m, this, now);
}

void DeviceNetSlave::onPoll(CanBus& bus, const TCANMessage& msg, Millis now)
{
    const auto b = msg.bytes();
    if (b.empty()) {
        // Master idle: answered, the outputs stay as they were.
        ++m_stats.polls;
        ++m_stats.idlePolls;
        sendPollResponse(bus, now);
        return;
    }
    const std::size_t size = m_options.consumedSize;
    if (size <= 8) {
        if (b.size() != size) {
            ++m_stats.badPolls;
            return;
        }
        pollComplete(bus, b, now);
        return;
    }
    const std::uint8_t type = b[0] & kTypeMask;
    const std::uint8_t count = b[0] & kCountMask;
    const auto data = b.subspan(1);
    if (type == kFirst) {
        m_assembling = true;
        m_assembled = 0;
        m_nextFragment = count;
    }
    if (type == kAck || !m_assembling || count != m_nextFragment || m_assembled + data.size() > size) {
        m_assembling = false;
        ++m_stats.badPolls;
        return;
    }
    std::copy(data.begin(), data.end(), m_assembly.begin() + static_cast<std::ptrdiff_t>(m_assembled));
    m_assembled += data.size();
    m_nextFragment = static_cast<std::uint8_t>((count + 1) & kCountMask);
    if (type == kLast) {
        m_assembling = false;
        if (m_assembled != size) {
            ++m_stats.badPolls;
            return;
        }
        pollComplete(bus, {m_assembly.data(), size}, now);
    }
}

void DeviceNetSlave::pollComplete(CanBus& bus, std::span<const std::uint8_t> data, Millis now)
{
    ++m_stats.polls;
    std::copy(data.begin(), data.end(), m_outputs.begin());
    if (m_options.echoOutputs) {
        const std::size_t n = std::min(m_options.producedSize, m_options.consumedSize);
        std::copy_n(m_outputs.begin(), n, m_inputs.begin());
    }
    sendPollResponse(bus, now);
}

// Group 1 message 15; above 8 bytes in I/O fragments of 7 (00, 40 + k, 80 + k).
void DeviceNetSlave::sendPollResponse(CanBus& bus, Millis now)
{
    const auto responseId = static_cast<std::uint16_t>((15 << 6) | m_options.macId);
    const std::size_t size = m_options.producedSize;
    if (size <= 8) {
        bus.send(frameOf(responseId, {m_inputs.data(), size}), this, now);
        return;
    }
    const std::size_t count = size / 7 + 1;
    for (std::size_t k = 0; k < count; ++k) {
        TCANMessage m;
        m.ID = responseId;
        const std::size_t from = k * 7;
        const std::size_t n = std::min<std::size_t>(7, size - from);
        m.Data[0] = k == 0 ? kFirst
                           : static_cast<std::uint8_t>((k + 1 == count ? kLast : kMiddle) | (k & kCountMask));
        for (std::size_t i = 0; i < n; ++i)
            m.Data[1 + i] = m_inputs[from + i];
        m.Len = static_cast<std::uint8_t>(1 + n);
        bus.send(m, this, now);
    }
}

}  // namespace cansim
