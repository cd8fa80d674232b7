#include "devicenet/core/devicenet_requests.h"

#include <algorithm>

namespace murvane {

using canlink::makeMessage;

TCANMessage allocateRequest(std::uint8_t mac)
{
    // header 00 (source MAC 0), service, class 3, instance 1, choice, allocator MAC 0
    return makeMessage(dn::groupTwoId(mac, 6), {0x00, dn::kAllocate, dn::kClassDeviceNet, 0x01,
                                                dn::kChoiceExplicitAndPoll, 0x00});
}

TCANMessage releaseRequest(std::uint8_t mac)
{
    return makeMessage(dn::groupTwoId(mac, 6), {0x00, dn::kRelease, dn::kClassDeviceNet, 0x01,
                                                dn::kChoiceExplicitAndPoll, 0x00});
}

TCANMessage setExpectedPacketRate(std::uint8_t mac, std::uint8_t instance)
{
    return makeMessage(dn::groupTwoId(mac, 4), {0x40, dn::kSetAttributeSingle, dn::kClassConnection, instance,
                                                dn::kExpectedPacketRate, 0x02, 0xFF});
}

TCANMessage getPollAttribute(std::uint8_t mac, std::uint8_t attribute, bool shortForm)
{
    TCANMessage m = makeMessage(dn::groupTwoId(mac, 4), {0x40, dn::kGetAttributeSingle, dn::kClassConnection,
                                                         dn::kPollInstance, attribute, 0x00, 0x00});
    if (shortForm)
        m.Len = 5;
    return m;
}

TCANMessage fragmentAck(std::uint8_t mac, std::uint8_t headerByte, std::uint8_t fragment)
{
    return makeMessage(dn::groupTwoId(mac, 4),
                       {headerByte, static_cast<std::uint8_t>(dn::kFragmentAck | (fragment & dn::kFragmentCountMask)), 0x00});
}

PollFrames::PollFrames(std::uint8_t mac, std::span<const std::uint8_t> output, std::size_t size)
    : m_id(dn::groupTwoId(mac, 5)), m_data(output.first(std::min({size, output.size(), std::size_t{250}})))
{
    m_count = m_data.size() <= 8 ? 1 : m_data.size() / 7 + 1;
}

TCANMessage PollFrames::frame(std::size_t k) const
{
    if (m_count == 1)
        return makeMessage(m_id, m_data);
    TCANMessage m;
    m.ID = m_id;
    const std::size_t from = k * 7;
    const std::size_t n = std::min<std::size_t>(7, m_data.size() - std::min(from, m_data.size()));
    const auto count = static_cast<std::uint8_t>(k & dn::kFragmentCountMask);
    m.Data[0] = k == 0 ? dn::kFragmentFirst
                       : static_cast<std::uint8_t>((k + 1 == m_count ? dn::kFragmentLast : dn::kFragmentMiddle) | count);
    for (std::size_t i = 0; i < n; ++i)
        m.Data[1 + i] = m_data[from + i];
    m.Len = static_cast<std::uint8_t>(1 + n);
    return m;
}

}  // namespace murvane
