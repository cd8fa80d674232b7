// CAN frames as a pcap capture with link type 227 (LINKTYPE_CAN_SOCKETCAN): a
// classic pcap file header, then per frame a record header and the SocketCAN frame
// (identifier in network byte order, length, three reserved bytes, eight data bytes).
// Built in fixed buffers; the caller writes them to its file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "canlink/core/can_message.h"

namespace cansim {

constexpr std::uint32_t kLinkTypeSocketCan = 227;
constexpr std::size_t kPcapFileHeaderSize = 24;
constexpr std::size_t kPcapRecordHeaderSize = 16;
constexpr std::size_t kSocketCanFrameSize = 16;

std::array<std::uint8_t, kPcapFileHeaderSize> pcapFileHeader();

struct PcapRecord {
    std::array<std::uint8_t, kPcapRecordHeaderSize + kSocketCanFrameSize> buffer{};
    std::span<const std::uint8_t> span() const { return {buffer.data(), buffer.size()}; }
};

// One record; the time stamp is microseconds since the Unix epoch.
PcapRecord pcapRecord(const canlink::TCANMessage& msg, std::uint64_t unixMicros);

}  // namespace cansim
