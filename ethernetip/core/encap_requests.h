// The encapsulation requests Gristel writes on TCP 44818, byte for byte:
// RegisterSession, SendRRData carrying Get_Attribute_Single, Forward Open and
// Forward Close. Each is built into a fixed array of its exact size.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "common/core/bytes.h"

namespace gristel {

using bb::ByteSpan;

constexpr std::uint16_t kEnipTcpPort = 44818;
constexpr std::uint16_t kEnipUdpPort = 2222;

constexpr std::uint16_t kCmdRegisterSession = 0x0065;
constexpr std::uint16_t kCmdSendRRData = 0x006F;
constexpr std::uint8_t kServiceGetAttributeSingle = 0x0E;
constexpr std::uint8_t kServiceForwardOpen = 0x54;
constexpr std::uint8_t kServiceForwardClose = 0x4E;
constexpr std::uint16_t kItemNullAddress = 0x0000;
constexpr std::uint16_t kItemUnconnectedData = 0x00B2;
constexpr std::uint16_t kItemConnectedData = 0x00B1;
constexpr std::uint16_t kItemSequencedAddress = 0x8002;
constexpr std::uint16_t kItemSockaddrOT = 0x8000;
constexpr std::uint16_t kItemSockaddrTO = 0x8001;
constexpr std::size_t kEncapHeaderSize = 24;

// The originator identity written into every Forward Open / Forward Close.
constexpr std::uint16_t kOriginatorVendorId = 1;
constexpr std::array<std::uint8_t, 4> kOriginatorSerial = {0x53, 0x41, 0x4D, 0x50};

constexpr std::uint16_t kMaxOtSize = 505;
constexpr std::uint16_t kMaxTtSize = 509;
// What a connection size counts beyond the data: O->T the CIP sequence count and the
// run/idle header, T->O the CIP sequence count.
constexpr std::uint16_t kOtSizeOverhead = 6;
constexpr std::uint16_t kTtSizeOverhead = 2;

using RegisterSessionRequest = std::array<std::uint8_t, 28>;
using GetAttrSingleRequest = std::array<std::uint8_t, 48>;
using ForwardOpenRequest = std::array<std::uint8_t, 100>;
using ForwardCloseRequest = std::array<std::uint8_t, 62>;

RegisterSessionRequest BuildRegisterSession();
GetAttrSingleRequest BuildGetAttrSingle(std::uint32_t session, std::uint8_t context, std::uint8_t cls,
                                        std::uint8_t instance, std::uint8_t attribute);

// Connection identifiers derived from the tick count taken at Start.
struct ConnectionIds {
    std::uint32_t otId;
    std::uint32_t toId;
    std::uint16_t serialNumber;
};
ConnectionIds ConnectionIdsFromSerial(std::uint32_t connectionSerial);

struct ForwardOpenParams {
    std::uint32_t session = 0;
    std::uint8_t context = 0;
    std::uint32_t connectionSerial = 0;
    std::uint32_t rpiMs = 1000;
    std::uint16_t otSize = 8;  // output data bytes, without sequence count and run/idle header
    std::uint16_t ttSize = 8;  // input data bytes, without sequence count
    std::uint8_t otPoint = 100;
    std::uint8_t toPoint = 101;
    std::uint8_t configPoint = 1;
};
ForwardOpenRequest BuildForwardOpen(const ForwardOpenParams& p);

struct ForwardCloseParams {
    std::uint32_t session = 0;
    std::uint8_t context = 0;
    std::uint32_t connectionSerial = 0;
};
ForwardCloseRequest BuildForwardClose(const ForwardCloseParams& p);

}  // namespace gristel
