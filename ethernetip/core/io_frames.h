// Class 1 I/O frames on UDP 2222: the O->T output frame Gristel produces, the
// reading of a T->O input frame, and the multicast address computed from the
// device address before a Forward Open reply names one.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "ethernetip/core/encap_requests.h"

namespace gristel {

// 239.192.1.0 plus 32 times the last byte of the device address.
std::uint32_t Get_MulticastIP(std::uint32_t deviceAddress);

constexpr std::size_t kOutputHeaderSize = 24;
constexpr std::size_t kMaxOutputFrame = kOutputHeaderSize + kMaxOtSize;
constexpr std::size_t kMaxInputDatagram = 1025;
constexpr std::size_t kInputHeaderSize = 20;

struct OutputFrameFields {
    std::uint32_t connectionId = 0;
    std::uint32_t encapSequence = 0;
    std::uint16_t cipSequence = 0;
    ByteSpan data;  // at most kMaxOtSize bytes are written
};

// Builds into a caller-owned fixed buffer; returns the frame's length.
std::size_t BuildOutputFrame(const OutputFrameFields& f, std::array<std::uint8_t, kMaxOutputFrame>& out);

// What the tool reads of an input frame: the low byte of the item count, the
// connection ID of the sequenced address item at 6-9, the CIP sequence count at
// 18-19 and the data from 20 on.
struct InputFrame {
    bool hasItemCount = false;  // at least one byte arrived
    std::uint8_t itemCountLow = 0;
    // The first item is a sequenced address item (type 0x8002) whose ID arrived.
    bool hasConnectionId = false;
    std::uint32_t connectionId = 0;
    bool hasSequence = false;  // at least 20 bytes arrived
    std::uint16_t cipSequence = 0;
    ByteSpan data;
};
InputFrame ReadInputFrame(ByteSpan datagram);

}  // namespace gristel
