// The adapter's side of the encapsulation and I/O frames: reading the requests a
// scanner sends and building the replies and input frames an adapter answers with.
// The simulator is built on these; the tests pair them with the scanner's builders
// and readers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ethernetip/core/encap_requests.h"

namespace gristel {

using bb::Bytes;

struct EncapHeader {
    std::uint16_t command = 0;
    std::uint16_t length = 0;
    std::uint32_t session = 0;
    std::uint32_t status = 0;
    std::array<std::uint8_t, 8> context{};
    std::uint32_t options = 0;
};
std::optional<EncapHeader> ReadEncapHeader(ByteSpan message);

// The CIP request carried in the unconnected data item of a SendRRData message.
std::optional<ByteSpan> SendRRDataCip(ByteSpan message);

struct CipRequest {
    std::uint8_t service = 0;
    ByteSpan path;  // path size words x 2 bytes
    ByteSpan data;  // the rest
};
std::optional<CipRequest> ReadCipRequest(ByteSpan cip);

// Class, instance and attribute of 8-bit logical segments (20 xx 24 xx 30 xx).
struct LogicalPath {
    std::optional<std::uint8_t> cls, instance, attribute;
};
LogicalPath ReadLogicalPath(ByteSpan path);

struct ForwardOpenFields {
    std::uint8_t priorityTick = 0, timeoutTicks = 0;
    std::uint32_t otId = 0, toId = 0;
    std::uint16_t serialNumber = 0, vendorId = 0;
    std::uint32_t originatorSerial = 0;
    std::uint8_t multiplier = 0;
    std::uint32_t otRpiUs = 0;
    std::uint16_t otParams = 0;
    std::uint32_t toRpiUs = 0;
    std::uint16_t toParams = 0;
    std::uint8_t transport = 0;
    ByteSpan connectionPath;
    // Connection points of the application path behind the electronic key: the
    // configuration instance (24 xx) and the consumed (O->T) and produced (T->O) points (2C xx).
    std::optional<std::uint8_t> configPoint, otPoint, toPoint;
};
std::optional<ForwardOpenFields> ReadForwardOpen(ByteSpan requestData);

struct ForwardCloseFields {
    std::uint16_t serialNumber = 0, vendorId = 0;
    std::uint32_t originatorSerial = 0;
};
std::optional<ForwardCloseFields> ReadForwardClose(ByteSpan requestData);

Bytes BuildRegisterSessionReply(const EncapHeader& request, std::uint32_t session);
// A SendRRData reply with a CIP reply (service | 0x80) and, optionally, further CPF items.
Bytes BuildRRDataReply(const EncapHeader& request, std::uint8_t requestService, std::uint8_t generalStatus,
                       std::span<const std::uint16_t> extendedStatus, ByteSpan data, ByteSpan extraItems = {},
                       std::uint16_t extraItemCount = 0);
// A successful Forward Open reply with the connection IDs of `fo` (the request's,
// or those the adapter chose) and the socket-address items: O->T (the device) then
// T->O (the multicast group), or, as many stock adapters answer a point-to-point
// O->T connection, the T->O item alone.
Bytes BuildForwardOpenSuccess(const EncapHeader& request, const ForwardOpenFields& fo, std::uint32_t deviceAddress,
                              std::uint32_t multicastAddress, bool withOtSockaddr = true);
// A rejected Forward Open; a size rejection may name the correct connection size in
// a second status word, as adapters do.
Bytes BuildForwardOpenError(const EncapHeader& request, const ForwardOpenFields& fo, std::uint8_t generalStatus,
                            std::uint16_t extendedStatus, std::optional<std::uint16_t> correctSize = std::nullopt);
Bytes BuildForwardCloseSuccess(const EncapHeader& request, const ForwardCloseFields& fc);

// A T->O input frame: sequenced address item (connection ID, sequence number) and
// connected data item (CIP sequence count and data).
Bytes BuildInputFrame(std::uint32_t connectionId, std::uint32_t sequence, std::uint16_t cipSequence, ByteSpan data);

// Reading an O->T frame on the adapter's side.
struct OutputFrameView {
    std::uint32_t connectionId = 0;
    std::uint32_t encapSequence = 0;
    std::uint16_t cipSequence = 0;
    std::uint32_t runIdle = 0;
    ByteSpan data;
};
std::optional<OutputFrameView> ReadOutputFrame(ByteSpan datagram);

}  // namespace gristel
