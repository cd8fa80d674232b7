// Builders of the encapsulation requests; field order and values are the wire layout.
#include "ethernetip/core/encap_requests.h"

#include "common/core/byte_io.h"

namespace gristel {
namespace {

void writeHeader(bb::ByteWriter& w, std::uint16_t command, std::uint16_t length, std::uint32_t session,
                 const std::array<std::uint8_t, 8>& context)
{
    w.u16le(command);
    w.u16le(length);
    w.u32le(session);
    w.u32le(0);  // status
    w.bytes(context);
    w.u32le(0);  // options
}

// Interface handle, timeout, and the two CPF items (null address, unconnected data).
void writeRRDataCommon(bb::ByteWriter& w, std::uint16_t cipLength)
{
    w.u32le(0);       // interface handle
    w.u16le(0x0400);  // timeout: the bytes 00 04
    w.u16le(2);       // item count
    w.u16le(kItemNullAddress);
    w.u16le(0);
    w.u16le(kItemUnconnectedData);
    w.u16le(cipLength);
}

std::array<std::uint8_t, 8> connectionContext(std::uint8_t counter)
{
    return {0x00, 0x00, 0x00, 0x00, counter, 0x01, 0x00, 0x00};
}

}  // namespace

RegisterSessionRequest BuildRegisterSession()
{
    RegisterSessionRequest r{};
    bb::ByteWriter w(r);
    writeHeader(w, kCmdRegisterSession, 4, 0, {});
    w.u16le(1);  // protocol version
    w.u16le(0);  // option flags
    return r;
}

GetAttrSingleRequest BuildGetAttrSingle(std::uint32_t session, std::uint8_t context, std::uint8_t cls,
                                        std::uint8_t instance, std::uint8_t attribute)
{
    GetAttrSingleRequest r{};
    bb::ByteWriter w(r);
    writeHeader(w, kCmdSendRRData, 24, session, {0xC0, 0xA8, 0x02, 0x01, context, 0x01, 0x00, 0x00});
    writeRRDataCommon(w, 8);
    w.u8(kServiceGetAttributeSingle);
    w.u8(3);  // path size in words
    w.u8(0x20);
    w.u8(cls);
    w.u8(0x24);
    w.u8(instance);
    w.u8(0x30);
    w.u8(attribute);
    return r;
}

ConnectionIds ConnectionIdsFromSerial(std::uint32_t connectionSerial)
{
    return {connectionSerial - 1, connectionSerial - 2, std::uint16_t(connectionSerial & 0xFFFF)};
}

ForwardOpenRequest BuildForwardOpen(const ForwardOpenParams& p)
{
    const ConnectionIds ids = ConnectionIdsFromSerial(p.connectionSerial);
    ForwardOpenRequest r{};
    bb::ByteWriter w(r);
    writeHeader(w, kCmdSendRRData, 76, p.session, connectionContext(p.context));
    writeRRDataCommon(w, 60);
    w.u8(kServiceForwardOpen);
    w.u8(2);
    w.bytes(std::array<std::uint8_t, 4>{0x20, 0x06, 0x24, 0x01});  // Connection Manager, instance 1
    w.u8(0x0A);  // priority / time tick
    w.u8(0xF0);  // time-out ticks
    w.u32le(ids.otId);
    w.u32le(ids.toId);
    w.u16le(ids.serialNumber);
    w.u16le(kOriginatorVendorId);
    w.bytes(kOriginatorSerial);
    w.u8(2);  // connection time-out multiplier
    w.zeros(3);
    w.u32le(p.rpiMs * 1000);
    // Point-to-point, scheduled, fixed size; the size counts sequence count and run/idle header.
    w.u16le(std::uint16_t(0x4800 + p.otSize + kOtSizeOverhead));
    w.u32le(p.rpiMs * 1000);
    // Multicast, scheduled, fixed size; the size counts the sequence count.
    w.u16le(std::uint16_t(0x2800 + p.ttSize + kTtSizeOverhead));
    w.u8(0x01);  // class 1, cyclic, client
    w.u8(9);     // connection path size in words
    w.u8(0x34);  // electronic key segment, no key check
    w.u8(0x04);
    w.zeros(8);
    w.bytes(std::array<std::uint8_t, 4>{0x20, 0x04, 0x24, p.configPoint});
    w.u8(0x2C);
    w.u8(p.otPoint);
    w.u8(0x2C);
    w.u8(p.toPoint);
    return r;
}

ForwardCloseRequest BuildForwardClose(const ForwardCloseParams& p)
{
    const ConnectionIds ids = ConnectionIdsFromSerial(p.connectionSerial);
    ForwardCloseRequest r{};
    bb::ByteWriter w(r);
    writeHeader(w, kCmdSendRRData, 38, p.session, connectionContext(p.context));
    writeRRDataCommon(w, 22);
    w.u8(kServiceForwardClose);
    w.u8(2);
    w.bytes(std::array<std::uint8_t, 4>{0x20, 0x06, 0x24, 0x01});
    w.u8(0x0A);
    w.u8(0xF0);
    w.u16le(ids.serialNumber);
    w.u16le(kOriginatorVendorId);
    w.bytes(kOriginatorSerial);
    w.u8(2);  // connection path size in words
    w.u8(0);
    w.bytes(std::array<std::uint8_t, 4>{0x20, 0x06, 0x24, 0x01});
    return r;
}

}  // namespace gristel
