// Bounded readers for the encapsulation and CIP replies.
#include "ethernetip/core/encap_replies.h"

#include "common/core/byte_io.h"
#include "ethernetip/core/encap_requests.h"

namespace gristel {

std::optional<std::uint32_t> SessionHandleFromReply(ByteSpan reply)
{
    bb::ByteReader r(reply, 4);
    const std::uint32_t handle = r.u32le();
    if (!r.ok())
        return std::nullopt;
    return handle;
}

std::optional<CipReply> ParseCipReply(ByteSpan reply)
{
    bb::ByteReader r(reply, 40);
    CipReply c;
    c.service = r.u8();
    r.skip(1);
    c.generalStatus = r.u8();
    if (!r.ok())
        return std::nullopt;
    c.additionalSize = r.u8();
    if (!r.ok())
        return c;
    if (c.additionalSize > 0) {
        bb::ByteReader ext(reply, r.offset());
        const std::uint16_t first = ext.u16le();
        if (ext.ok())
            c.extendedStatus = first;
        if (c.additionalSize > 1) {
            const std::uint16_t second = ext.u16le();
            if (ext.ok())
                c.secondStatus = second;
        }
    }
    r.skip(std::size_t(c.additionalSize) * 2);
    if (r.ok())
        c.data = r.rest();
    return c;
}

std::string ProductNameFromReply(ByteSpan reply)
{
    if (reply.size() <= 45)
        return {};
    return std::string(reply.begin() + 45, reply.end());
}

std::optional<ForwardOpenIds> ForwardOpenReplyIds(ByteSpan reply)
{
    const auto cip = ParseCipReply(reply);
    if (!cip || cip->service != (kServiceForwardOpen | 0x80) || cip->generalStatus != 0)
        return std::nullopt;
    bb::ByteReader r(cip->data);
    ForwardOpenIds ids;
    ids.otId = r.u32le();
    ids.toId = r.u32le();
    if (!r.ok())
        return std::nullopt;
    return ids;
}

std::uint32_t ForwardOpenMulticast(ByteSpan reply)
{
    bb::ByteReader r(reply, 30);
    const std::uint16_t count = r.u16le();
    for (std::uint16_t i = 0; i < count && r.ok(); ++i) {
        const std::uint16_t type = r.u16le();
        const std::uint16_t length = r.u16le();
        ByteSpan item = r.take(length);
        if (!r.ok())
            break;
        if (type == kItemSockaddrTO && item.size() >= 8) {
            bb::ByteReader a(item, 4);  // sin_family, sin_port, then sin_addr, all big-endian
            return a.u32be();
        }
    }
    bb::ByteReader fixed(reply, 98);
    const std::uint32_t address = fixed.u32be();
    return fixed.ok() ? address : 0;
}

bool ReplyAnswers(ByteSpan request, ByteSpan reply)
{
    if (request.size() < kEncapHeaderSize || reply.size() < kEncapHeaderSize)
        return false;
    // Command at 0-1, sender context at 12-19.
    return std::equal(request.begin(), request.begin() + 2, reply.begin()) &&
           std::equal(request.begin() + 12, request.begin() + 20, reply.begin() + 12);
}

bool EncapHeaderFollowable(ByteSpan header)
{
    bb::ByteReader r(header);
    const std::uint16_t command = r.u16le();
    const std::uint16_t length = r.u16le();
    r.skip(4);  // session handle
    const std::uint32_t status = r.u32le();
    if (!r.ok() || length > kMaxFollowedReplyData)
        return false;
    if (status != 0)
        return true;  // an error may come as the header alone
    if (command == kCmdRegisterSession)
        return length >= 4;
    if (command == kCmdSendRRData)
        return length >= 8 + 4 + 4 + 4;
    return true;
}

}  // namespace gristel
