// ICMP echo request/reply frames (RFC 792) and the Internet checksum. Plain C++:
// the pinger that owns the socket lives in icmp_pinger.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace bb::icmp {

inline constexpr std::uint8_t kEchoReply = 0;
inline constexpr std::uint8_t kEchoRequest = 8;
inline constexpr std::size_t kHeaderSize = 8;

std::uint16_t InternetChecksum(std::span<const std::uint8_t> data);

// Type 8, code 0, checksum, identifier and sequence big-endian, then the payload.
std::vector<std::uint8_t> EncodeEchoRequest(std::uint16_t identifier, std::uint16_t sequence,
                                            std::span<const std::uint8_t> payload);

struct EchoReply {
    std::uint16_t identifier = 0;
    std::uint16_t sequence = 0;
    std::size_t payloadSize = 0;
};
// Reads an echo reply. With `hasIpHeader` (raw sockets) the IPv4 header in front
// is skipped by its own length field. Anything else, or a frame too short for
// what it claims, gives nullopt.
std::optional<EchoReply> DecodeEchoReply(std::span<const std::uint8_t> frame, bool hasIpHeader);

}  // namespace bb::icmp
