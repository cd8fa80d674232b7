#include "devicenet/core/devicenet_network_lines.h"

#include <algorithm>
#include <cstdio>

#include "devicenet/core/message_analyzer.h"

namespace murvane {

namespace {

constexpr std::uint8_t kFragmentBit = 0x80;  // in an explicit message's header byte
constexpr std::uint8_t kTypeMask = 0xC0;
constexpr std::uint8_t kCountMask = 0x3F;
constexpr std::uint8_t kFirst = 0x00;
constexpr std::uint8_t kMiddle = 0x40;
constexpr std::uint8_t kLast = 0x80;
constexpr std::size_t kMaxMessage = kDataSize;  // what the master's arrays hold

void appendHex(std::string& s, std::uint8_t b)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    s += kDigits[b >> 4];
    s += kDigits[b & 0x0F];
}

}  // namespace

std::string pageText(const NetworkLine& line)
{
    std::string s;
    s.reserve(32 + line.bytes.size() * 3 + line.description.size());
    char head[24];
    std::snprintf(head, sizeof head, "%3.3X : %zu : ", static_cast<unsigned>(line.id), line.bytes.size());
    s += head;
    if (!line.bytes.empty()) {
        for (std::uint8_t b : line.bytes) {
            appendHex(s, b);
            s += ' ';
        }
        s += " : ";
    }
    s += line.description;
    s += '\t';
    if (line.gapMs >= 0)
        s += std::to_string(line.gapMs);
    return s;
}

void NetworkLines::setSizes(std::uint8_t mac, std::uint8_t produced, std::uint8_t consumed)
{
    if (mac >= m_produced.size())
        return;
    m_produced[mac] = produced;
    m_consumed[mac] = consumed;
}

void NetworkLines::reset()
{
    m_produced.fill(0);
    m_consumed.fill(0);
    for (auto& a : m_assembly)
        a = {};
}

bool NetworkLines::fragmentOf(bool sent, const canlink::TCANMessage& msg, Kind& kind, std::size_t& fragmentByte) const
{
    const DnClass c = TDeviceNetMessageAnalyzer::Classify(msg);
    const auto b = msg.bytes();
    if (c.MAC >= m_produced.size() || b.empty())
        return false;
    if (c.Group == 1 && c.MessageID == 15 && !sent && m_produced[c.MAC] > 8) {
        kind = PollResponse;
        fragmentByte = 0;
        return true;
    }
    if (c.Group != 2)
        return false;
    if (c.MessageID == 5 && sent && m_consumed[c.MAC] > 8) {
        kind = PollCommand;
        fragmentByte = 0;
        return true;
    }
    if ((c.MessageID == 3 || c.MessageID == 4) && (b[0] & kFragmentBit) && b.size() >= 2) {
        kind = c.MessageID == 3 ? ExplicitResponse : ExplicitRequest;
        fragmentByte = 1;
        return true;
    }
    return false;
}

void NetworkLines::onFrame(bool sent, const canlink::TCANMessage& msg, std::string_view description, std::int64_t atMs,
                           std::vector<NetworkLine>& out)
{
    out.clear();
    NetworkLine& line = out.emplace_back();
    line.sent = sent;
    line.id = msg.ID;
    const auto data = msg.bytes();
    line.bytes.assign(data.begin(), data.end());
    line.description.assign(description);
    line.gapMs = m_lastAtMs < 0 ? -1 : std::max<std::int64_t>(0, atMs - m_lastAtMs);
    m_lastAtMs = atMs;

    Kind kind{};
    std::size_t at = 0;
    if (!fragmentOf(sent, msg, kind, at))
        return;
    const std::uint8_t type = data[at] & kTypeMask;
    const std::uint8_t count = data[at] & kCountMask;
    Assembly& a = m_assembly[kind];
    if (type == kFirst) {
        a = {};
        a.active = true;
        a.next = count;
        a.description.assign(description);
        if (at == 1)
            a.bytes.push_back(static_cast<std::uint8_t>(data[0] & ~kFragmentBit));  // the explicit header
    } else if (type != kMiddle && type != kLast) {
        return;  // an acknowledgement: not part of the message
    }
    if (!a.active || count != a.next) {
        a.active = false;  // lost or repeated fragment: the message cannot be trusted
        return;
    }
    const auto payload = data.subspan(at + 1);
    const std::size_t room = kMaxMessage - std::min(kMaxMessage, a.bytes.size());
    a.bytes.insert(a.bytes.end(), payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(std::min(room, payload.size())));
    ++a.fragments;
    a.next = static_cast<std::uint8_t>((count + 1) & kCountMask);
    if (type != kLast)
        return;
    a.active = false;
    NetworkLine& whole = out.emplace_back();
    whole.sent = sent;
    whole.reassembled = true;
    whole.fragments = a.fragments;
    whole.id = msg.ID;
    whole.bytes = std::move(a.bytes);
    whole.description = "reassembled from " + std::to_string(a.fragments) + " fragments: " + a.description;
    a.bytes = {};
}

}  // namespace murvane
