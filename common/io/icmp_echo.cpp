#include "common/io/icmp_echo.h"

namespace bb::icmp {

std::uint16_t InternetChecksum(std::span<const std::uint8_t> data)
{
    std::uint32_t sum = 0;
    std::size_t i = 0;
    for (; i + 1 < data.size(); i += 2)
        sum += static_cast<std::uint32_t>(data[i] << 8 | data[i + 1]);
    if (i < data.size())
        sum += static_cast<std::uint32_t>(data[i] << 8);
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

std::vector<std::uint8_t> EncodeEchoRequest(std::uint16_t identifier, std::uint16_t sequence,
                                            std::span<const std::uint8_t> payload)
{
    std::vector<std::uint8_t> f(kHeaderSize + payload.size(), 0);
    f[0] = kEchoRequest;
    f[1] = 0;
    f[4] = static_cast<std::uint8_t>(identifier >> 8);
    f[5] = static_cast<std::uint8_t>(identifier);
    f[6] = static_cast<std::uint8_t>(sequence >> 8);
    f[7] = static_cast<std::uint8_t>(sequence);
    for (std::size_t i = 0; i < payload.size(); ++i)
        f[kHeaderSize + i] = payload[i];
    const std::uint16_t sum = InternetChecksum(f);
    f[2] = static_cast<std::uint8_t>(sum >> 8);
    f[3] = static_cast<std::uint8_t>(sum);
    return f;
}

std::optional<EchoReply> DecodeEchoReply(std::span<const std::uint8_t> frame, bool hasIpHeader)
{
    if (hasIpHeader) {
        if (frame.empty() || (frame[0] >> 4) != 4)
            return std::nullopt;
        const std::size_t ihl = static_cast<std::size_t>(frame[0] & 0x0F) * 4;
        if (ihl < 20 || frame.size() < ihl)
            return std::nullopt;
        frame = frame.subspan(ihl);
    }
    if (frame.size() < kHeaderSize || frame[0] != kEchoReply || frame[1] != 0)
        return std::nullopt;
    EchoReply r;
    r.identifier = static_cast<std::uint16_t>(frame[4] << 8 | frame[5]);
    r.sequence = static_cast<std::uint16_t>(frame[6] << 8 | frame[7]);
    r.payloadSize = frame.size() - kHeaderSize;
    return r;
}

}  // namespace bb::icmp
