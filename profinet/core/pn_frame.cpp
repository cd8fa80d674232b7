// PROFINET Ethernet framing: build in fixed buffers, read within what arrived.
#include "profinet/core/pn_frame.h"

#include <algorithm>
#include <cstdio>

namespace holvast {

std::string MacText(const Mac& mac)
{
    char text[18];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3], mac[4],
                  mac[5]);
    return text;
}

bb::ByteWriter StartFrame(FrameBuffer& f, const Mac& destination, const Mac& own, std::uint16_t frameId)
{
    bb::ByteWriter w(f.room());
    w.bytes(destination);
    w.bytes(own);
    w.u16be(kEtherTypeProfinet);
    w.u16be(frameId);
    return w;
}

void FinishFrame(FrameBuffer& f, const bb::ByteWriter& w)
{
    f.size = w.size();
    if (f.size < kMinFrameSize) {
        std::fill(f.bytes.begin() + f.size, f.bytes.begin() + kMinFrameSize, 0);
        f.size = kMinFrameSize;
    }
}

std::optional<Mac> ReadSourceMac(bb::ByteSpan frame)
{
    if (frame.size() < 12)
        return std::nullopt;
    Mac m;
    std::copy_n(frame.begin() + 6, 6, m.begin());
    return m;
}

std::optional<PnFrame> ReadPnFrame(bb::ByteSpan frame)
{
    bb::ByteReader r(frame);
    PnFrame p;
    const bb::ByteSpan dst = r.take(6);
    const bb::ByteSpan src = r.take(6);
    std::uint16_t type = r.u16be();
    if (type == kEtherTypeVlan) {
        r.skip(2);  // priority and VLAN ID
        type = r.u16be();
        p.tagged = true;
    }
    p.frameId = r.u16be();
    if (!r.ok() || type != kEtherTypeProfinet)
        return std::nullopt;
    std::copy(dst.begin(), dst.end(), p.destination.begin());
    std::copy(src.begin(), src.end(), p.source.begin());
    p.payload = r.rest();
    return p;
}

}  // namespace holvast
