// The Ethernet framing every PROFINET frame of Holvast shares: MAC addresses,
// EtherType 0x8892 with an optional 802.1Q tag in front, the FrameID, and the fixed
// buffer a frame to send is built in (at least 60 bytes, zero padded, no VLAN tag).
// Reading a received frame never looks past what arrived.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "common/core/byte_io.h"
#include "common/core/bytes.h"

namespace holvast {

using Mac = std::array<std::uint8_t, 6>;

constexpr std::uint16_t kEtherTypeProfinet = 0x8892;
constexpr std::uint16_t kEtherTypeVlan = 0x8100;

constexpr std::uint16_t kFrameIdInput = 0xC080;      // RT class 1 input of our AR
constexpr std::uint16_t kFrameIdRtFirst = 0xC000;    // RT class 1 range
constexpr std::uint16_t kFrameIdRtLast = 0xF7FF;
constexpr std::uint16_t kFrameIdAlarmLow = 0xFE01;
constexpr std::uint16_t kFrameIdDcpGetSet = 0xFEFD;
constexpr std::uint16_t kFrameIdDcpIdentifyReq = 0xFEFE;
constexpr std::uint16_t kFrameIdDcpIdentifyRes = 0xFEFF;

constexpr std::size_t kMinFrameSize = 60;  // without the frame check sequence
constexpr std::size_t kHeaderSize = 16;    // MACs, EtherType, FrameID

constexpr Mac kDcpMulticast = {0x01, 0x0E, 0xCF, 0x00, 0x00, 0x00};

// ":02:00:00:0A:0B:0C" is how the scan lists a station; this gives the part after
// the colon.
std::string MacText(const Mac& mac);

// A frame to send, built in place: no allocation per frame.
struct FrameBuffer {
    static constexpr std::size_t kCapacity = 1536;
    std::array<std::uint8_t, kCapacity> bytes{};
    std::size_t size = 0;

    bb::ByteSpan span() const { return {bytes.data(), size}; }
    std::span<std::uint8_t> room() { return {bytes.data(), bytes.size()}; }
};

// Writes destination, own MAC, EtherType 0x8892 and the FrameID; returns the writer
// positioned at offset 16.
bb::ByteWriter StartFrame(FrameBuffer& f, const Mac& destination, const Mac& own, std::uint16_t frameId);
// Takes the writer's length as the frame's and raises it to 60 with zero bytes.
void FinishFrame(FrameBuffer& f, const bb::ByteWriter& w);

// A received PROFINET frame as the dispatch sees it.
struct PnFrame {
    Mac destination{};
    Mac source{};
    bool tagged = false;         // an 802.1Q tag was skipped
    std::uint16_t frameId = 0;
    bb::ByteSpan payload;        // from the byte after the FrameID to the end of what arrived
};

// The source MAC of any frame that holds one (12 bytes or more).
std::optional<Mac> ReadSourceMac(bb::ByteSpan frame);
// A frame of EtherType 0x8892 (tagged or not) long enough to carry its FrameID.
std::optional<PnFrame> ReadPnFrame(bb::ByteSpan frame);

}  // namespace holvast
