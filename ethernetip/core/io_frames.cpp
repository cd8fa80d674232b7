// O->T output frame builder and T->O input frame reader.
#include "ethernetip/core/io_frames.h"

#include "common/core/byte_io.h"

namespace gristel {

std::uint32_t Get_MulticastIP(std::uint32_t deviceAddress)
{
    const std::uint32_t base = (239u << 24) | (192u << 16) | (1u << 8);
    return base + 32u * (deviceAddress & 0xFF);
}

std::size_t BuildOutputFrame(const OutputFrameFields& f, std::array<std::uint8_t, kMaxOutputFrame>& out)
{
    const ByteSpan data = f.data.first(std::min<std::size_t>(f.data.size(), kMaxOtSize));
    bb::ByteWriter w(out);
    w.u16le(2);
    w.u16le(kItemSequencedAddress);
    w.u16le(8);
    w.u32le(f.connectionId);
    w.u32le(f.encapSequence);
    w.u16le(kItemConnectedData);
    w.u16le(std::uint16_t(data.size() + kOtSizeOverhead));
    w.u16le(f.cipSequence);
    w.u32le(1);  // run/idle header: run
    w.bytes(data);
    return w.size();
}

InputFrame ReadInputFrame(ByteSpan datagram)
{
    InputFrame f;
    if (!datagram.empty()) {
        f.hasItemCount = true;
        f.itemCountLow = datagram[0];
    }
    bb::ByteReader item(datagram, 2);
    const std::uint16_t type = item.u16le();
    item.skip(2);  // the item's length
    const std::uint32_t id = item.u32le();
    if (item.ok() && type == kItemSequencedAddress) {
        f.hasConnectionId = true;
        f.connectionId = id;
    }
    bb::ByteReader r(datagram, 18);
    const std::uint16_t seq = r.u16le();
    if (r.ok()) {
        f.hasSequence = true;
        f.cipSequence = seq;
        f.data = r.rest();
    }
    return f;
}

}  // namespace gristel
