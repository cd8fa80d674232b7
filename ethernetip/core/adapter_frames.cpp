// Adapter-side readers and builders.
#include "ethernetip/core/adapter_frames.h"

#include <algorithm>

#include "common/core/byte_io.h"
#include "ethernetip/core/encap_requests.h"

namespace gristel {

std::optional<EncapHeader> ReadEncapHeader(ByteSpan m)
{
    bb::ByteReader r(m);
    EncapHeader h;
    h.command = r.u16le();
    h.length = r.u16le();
    h.session = r.u32le();
    h.status = r.u32le();
    auto ctx = r.take(8);
    h.options = r.u32le();
    if (!r.ok())
        return std::nullopt;
    std::copy(ctx.begin(), ctx.end(), h.context.begin());
    return h;
}

std::optional<ByteSpan> SendRRDataCip(ByteSpan m)
{
    bb::ByteReader r(m, kEncapHeaderSize);
    r.skip(6);  // interface handle, timeout
    const std::uint16_t count = r.u16le();
    for (std::uint16_t i = 0; i < count && r.ok(); ++i) {
        const std::uint16_t type = r.u16le();
        const std::uint16_t length = r.u16le();
        ByteSpan item = r.take(length);
        if (r.ok() && type == kItemUnconnectedData)
            return item;
    }
    return std::nullopt;
}

std::optional<CipRequest> ReadCipRequest(ByteSpan cip)
{
    bb::ByteReader r(cip);
    CipRequest c;
    c.service = r.u8();
    const std::uint8_t words = r.u8();
    c.path = r.take(std::size_t(words) * 2);
    c.data = r.rest();
    if (!r.ok())
        return std::nullopt;
    return c;
}

LogicalPath ReadLogicalPath(ByteSpan path)
{
    LogicalPath p;
    bb::ByteReader r(path);
    while (r.remaining() >= 2) {
        const std::uint8_t seg = r.u8();
        const std::uint8_t value = r.u8();
        if (seg == 0x20)
            p.cls = value;
        else if (seg == 0x24)
            p.instance = value;
        else if (seg == 0x30)
            p.attribute = value;
        else
            break;
    }
    return p;
}

std::optional<ForwardOpenFields> ReadForwardOpen(ByteSpan d)
{
    bb::ByteReader r(d);
    ForwardOpenFields f;
    f.priorityTick = r.u8();
    f.timeoutTicks = r.u8();
    f.otId = r.u32le();
    f.toId = r.u32le();
    f.serialNumber = r.u16le();
    f.vendorId = r.u16le();
    f.originatorSerial = r.u32le();
    f.multiplier = r.u8();
    r.skip(3);
    f.otRpiUs = r.u32le();
    f.otParams = r.u16le();
    f.toRpiUs = r.u32le();
    f.toParams = r.u16le();
    f.transport = r.u8();
    const std::uint8_t words = r.u8();
    f.connectionPath = r.take(std::size_t(words) * 2);
    if (!r.ok())
        return std::nullopt;
    bb::ByteReader p(f.connectionPath);
    while (p.remaining() >= 2) {
        const std::uint8_t seg = p.u8();
        if (seg == 0x34) {  // electronic key: format byte and 8 bytes of key
            p.skip(9);
        } else if (seg == 0x20) {
            p.skip(1);
        } else if (seg == 0x24) {
            f.configPoint = p.u8();
        } else if (seg == 0x2C) {
            const std::uint8_t point = p.u8();
            if (!f.otPoint)
                f.otPoint = point;
            else
                f.toPoint = point;
        } else {
            break;
        }
    }
    return f;
}

std::optional<ForwardCloseFields> ReadForwardClose(ByteSpan d)
{
    bb::ByteReader r(d);
    r.skip(2);
    ForwardCloseFields f;
    f.serialNumber = r.u16le();
    f.vendorId = r.u16le();
    f.originatorSerial = r.u32le();
    if (!r.ok())
        return std::nullopt;
    return f;
}

namespace {

void writeReplyHeader(bb::ByteWriter& w, const EncapHeader& req, std::uint16_t length)
{
    w.u16le(req.command);
    w.u16le(length);
    w.u32le(req.session);
    w.u32le(0);
    w.bytes(req.context);
    w.u32le(0);
}

}  // namespace

Bytes BuildRegisterSessionReply(const EncapHeader& request, std::uint32_t session)
{
    Bytes out(28);
    bb::ByteWriter w(out);
    EncapHeader h = request;
    h.session = session;
    writeReplyHeader(w, h, 4);
    w.u16le(1);
    w.u16le(0);
    return out;
}

Bytes BuildRRDataReply(const EncapHeader& request, std::uint8_t requestService, std::uint8_t generalStatus,
                       std::span<const std::uint16_t> ext, ByteSpan data, ByteSpan extraItems,
                       std::uint16_t extraItemCount)
{
    const std::size_t cipLength = 4 + ext.size() * 2 + data.size();
    const std::size_t length = 16 + cipLength + extraItems.size();
    Bytes out(kEncapHeaderSize + length);
    bb::ByteWriter w(out);
    writeReplyHeader(w, request, std::uint16_t(length));
    w.u32le(0);  // interface handle
    w.u16le(0);  // timeout
    w.u16le(std::uint16_t(2 + extraItemCount));
    w.u16le(kItemNullAddress);
    w.u16le(0);
    w.u16le(kItemUnconnectedData);
    w.u16le(std::uint16_t(cipLength));
    w.u8(std::uint8_t(requestService | 0x80));
    w.u8(0);
    w.u8(generalStatus);
    w.u8(std::uint8_t(ext.size()));
    for (std::uint16_t e : ext)
        w.u16le(e);
    w.bytes(data);
    w.bytes(extraItems);
    return out;
}

namespace {

void writeSockaddrItem(bb::ByteWriter& w, std::uint16_t type, std::uint32_t address)
{
    w.u16le(type);
    w.u16le(16);
    w.u16be(2);  // AF_INET
    w.u16be(kEnipUdpPort);
    w.u32be(address);
    w.zeros(8);
}

}  // namespace

Bytes BuildForwardOpenSuccess(const EncapHeader& request, const ForwardOpenFields& fo, std::uint32_t deviceAddress,
                              std::uint32_t multicastAddress, bool withOtSockaddr)
{
    std::array<std::uint8_t, 26> data{};
    bb::ByteWriter d(data);
    d.u32le(fo.otId);
    d.u32le(fo.toId);
    d.u16le(fo.serialNumber);
    d.u16le(fo.vendorId);
    d.u32le(fo.originatorSerial);
    d.u32le(fo.otRpiUs);  // actual packet intervals: as requested
    d.u32le(fo.toRpiUs);
    d.u8(0);  // application reply size
    d.u8(0);
    std::array<std::uint8_t, 40> items{};
    bb::ByteWriter w(items);
    if (withOtSockaddr)
        writeSockaddrItem(w, kItemSockaddrOT, deviceAddress);
    writeSockaddrItem(w, kItemSockaddrTO, multicastAddress);
    return BuildRRDataReply(request, kServiceForwardOpen, 0, {}, data, w.written(), withOtSockaddr ? 2 : 1);
}

Bytes BuildForwardOpenError(const EncapHeader& request, const ForwardOpenFields& fo, std::uint8_t generalStatus,
                            std::uint16_t extendedStatus, std::optional<std::uint16_t> correctSize)
{
    std::array<std::uint8_t, 10> data{};
    bb::ByteWriter d(data);
    d.u16le(fo.serialNumber);
    d.u16le(fo.vendorId);
    d.u32le(fo.originatorSerial);
    d.u8(0);  // remaining path size
    d.u8(0);
    const std::uint16_t ext[2] = {extendedStatus, correctSize.value_or(0)};
    return BuildRRDataReply(request, kServiceForwardOpen, generalStatus, std::span(ext, correctSize ? 2 : 1), data);
}

Bytes BuildForwardCloseSuccess(const EncapHeader& request, const ForwardCloseFields& fc)
{
    std::array<std::uint8_t, 10> data{};
    bb::ByteWriter d(data);
    d.u16le(fc.serialNumber);
    d.u16le(fc.vendorId);
    d.u32le(fc.originatorSerial);
    d.u8(0);
    d.u8(0);
    return BuildRRDataReply(request, kServiceForwardClose, 0, {}, data);
}

Bytes BuildInputFrame(std::uint32_t connectionId, std::uint32_t sequence, std::uint16_t cipSequence, ByteSpan data)
{
    Bytes out(20 + data.size());
    bb::ByteWriter w(out);
    w.u16le(2);
    w.u16le(kItemSequencedAddress);
    w.u16le(8);
    w.u32le(connectionId);
    w.u32le(sequence);
    w.u16le(kItemConnectedData);
    w.u16le(std::uint16_t(data.size() + kTtSizeOverhead));
    w.u16le(cipSequence);
    w.bytes(data);
    return out;
}

std::optional<OutputFrameView> ReadOutputFrame(ByteSpan datagram)
{
    bb::ByteReader r(datagram);
    if (r.u16le() != 2 || r.u16le() != kItemSequencedAddress || r.u16le() != 8)
        return std::nullopt;
    OutputFrameView v;
    v.connectionId = r.u32le();
    v.encapSequence = r.u32le();
    const std::uint16_t type = r.u16le();
    const std::uint16_t length = r.u16le();
    ByteSpan item = r.take(length);
    if (!r.ok() || type != kItemConnectedData || length < kOtSizeOverhead)
        return std::nullopt;
    bb::ByteReader i(item);
    v.cipSequence = i.u16le();
    v.runIdle = i.u32le();
    v.data = i.rest();
    return v;
}

}  // namespace gristel
