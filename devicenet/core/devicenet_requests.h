// The frames the DeviceNet master sends, built in fixed records. Identifiers are Group 2:
// 0x400 + MAC * 8 + message ID (4 explicit request of the allocated connection,
// 5 I/O poll command, 6 unconnected explicit request). Multi-byte values little-endian.
//
// Header byte of an explicit request: bit 7 fragmented, bit 6 transaction ID,
// bits 5..0 source MAC ID. The master is MAC ID 0 and claims no MAC ID on the network.
#pragma once

#include <cstdint>
#include <span>

#include "canlink/core/can_message.h"

namespace murvane {

using canlink::TCANMessage;

namespace dn {
constexpr std::uint8_t kAllocate = 0x4B;
constexpr std::uint8_t kRelease = 0x4C;
constexpr std::uint8_t kGetAttributeSingle = 0x0E;
constexpr std::uint8_t kSetAttributeSingle = 0x10;
constexpr std::uint8_t kErrorResponse = 0x94;  // service 0x14 with the response bit
constexpr std::uint8_t kClassDeviceNet = 3;
constexpr std::uint8_t kClassConnection = 5;
constexpr std::uint8_t kClassApplication = 0x64;
constexpr std::uint8_t kExplicitInstance = 1;
constexpr std::uint8_t kPollInstance = 2;
constexpr std::uint8_t kProducedSize = 7;
constexpr std::uint8_t kConsumedSize = 8;
constexpr std::uint8_t kExpectedPacketRate = 9;
constexpr std::uint8_t kChoiceExplicitAndPoll = 0x03;
constexpr std::uint8_t kGeneralTooMuchData = 0x15;

// Fragment protocol byte: bits 7..6 the fragment type, bits 5..0 the fragment count.
constexpr std::uint8_t kFragmentFirst = 0x00;
constexpr std::uint8_t kFragmentMiddle = 0x40;
constexpr std::uint8_t kFragmentLast = 0x80;
constexpr std::uint8_t kFragmentAck = 0xC0;
constexpr std::uint8_t kFragmentTypeMask = 0xC0;
constexpr std::uint8_t kFragmentCountMask = 0x3F;

constexpr std::uint16_t groupTwoId(std::uint8_t mac, std::uint8_t messageId)
{
    return static_cast<std::uint16_t>(0x400 + (mac & 0x3F) * 8 + messageId);
}
}  // namespace dn

// Allocate / Release Master/Slave Connection Set, explicit + poll (00 4B|4C 03 01 03 00).
TCANMessage allocateRequest(std::uint8_t mac);
TCANMessage releaseRequest(std::uint8_t mac);
// Set expected_packet_rate of connection instance 1 or 2 to 0xFF02 (40 10 05 i 09 02 FF).
TCANMessage setExpectedPacketRate(std::uint8_t mac, std::uint8_t instance);
// Get an attribute of the poll connection (40 0E 05 02 a 00 00): length 7, with two
// trailing zero bytes; shortForm gives the 5-byte request a strict slave asks for.
TCANMessage getPollAttribute(std::uint8_t mac, std::uint8_t attribute, bool shortForm = false);
// Acknowledge of an explicit response fragment (h, C0 + n, 00).
TCANMessage fragmentAck(std::uint8_t mac, std::uint8_t headerByte, std::uint8_t fragment);

// The poll command for `size` output bytes: one frame up to 8 bytes, else fragments
// of 7 data bytes after a fragment byte (00, 40 + k, ..., 80 + k). size is cut at 250.
class PollFrames {
public:
    PollFrames(std::uint8_t mac, std::span<const std::uint8_t> output, std::size_t size);
    std::size_t count() const { return m_count; }
    TCANMessage frame(std::size_t k) const;

private:
    std::uint16_t m_id;
    std::span<const std::uint8_t> m_data;
    std::size_t m_count;
};

}  // namespace murvane
