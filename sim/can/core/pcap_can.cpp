#include "sim/can/core/pcap_can.h"

namespace cansim {

namespace {

// The pcap headers are written in the writer's byte order; we fix it to little-endian
// (magic a1b2c3d4 read back as d4 c3 b2 a1), which every reader detects.
void putLe32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

void putLe16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

}  // namespace

std::array<std::uint8_t, kPcapFileHeaderSize> pcapFileHeader()
{
    std::array<std::uint8_t, kPcapFileHeaderSize> h{};
    putLe32(&h[0], 0xA1B2C3D4);  // magic, microsecond time stamps
    putLe16(&h[4], 2);           // version 2.4
    putLe16(&h[6], 4);
    // offset 8: time zone, 12: accuracy - both 0
    putLe32(&h[16], kSocketCanFrameSize);  // snap length
    putLe32(&h[20], kLinkTypeSocketCan);
    return h;
}

PcapRecord pcapRecord(const canlink::TCANMessage& msg, std::uint64_t unixMicros)
{
    PcapRecord r;
    std::uint8_t* p = r.buffer.data();
    putLe32(p + 0, static_cast<std::uint32_t>(unixMicros / 1000000));
    putLe32(p + 4, static_cast<std::uint32_t>(unixMicros % 1000000));
    putLe32(p + 8, kSocketCanFrameSize);
    putLe32(p + 12, kSocketCanFrameSize);
    std::uint8_t* f = p + kPcapRecordHeaderSize;
    // SocketCAN identifier, big-endian; standard frame, so no EFF/RTR/ERR flag bits.
    const std::uint32_t id = msg.ID & canlink::kMaxCanId;
    f[0] = static_cast<std::uint8_t>(id >> 24);
    f[1] = static_cast<std::uint8_t>(id >> 16);
    f[2] = static_cast<std::uint8_t>(id >> 8);
    f[3] = static_cast<std::uint8_t>(id);
    const auto data = msg.bytes();
    f[4] = static_cast<std::uint8_t>(data.size());
    for (std::size_t i = 0; i < data.size(); ++i)
        f[8 + i] = data[i];
    return r;
}

}  // namespace cansim
