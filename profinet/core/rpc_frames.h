// PNIO-CM over connectionless DCE/RPC, as Holvast writes and reads it: the 80-byte
// RPC header and the 20-byte NDR header (written big-endian; read in the byte order
// the sender's data representation announces), the UUIDs, the Connect request block
// by block, the PrmEnd control request, the evaluation of a Connect response, and
// the ApplicationReady response built from the device's own request.
//
// PNIO blocks inside the NDR data are big-endian whatever the header says. Every
// length read from a datagram is bounded by what arrived.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/core/byte_io.h"
#include "profinet/core/ar_layout.h"
#include "profinet/core/module_idents.h"
#include "profinet/core/pn_frame.h"

namespace holvast {

constexpr std::uint16_t kRpcDevicePort = 34964;       // 0x8894, PNIO-CM on every station
constexpr std::uint16_t kRpcControllerPort = 49157;   // 0xC005, where our requests leave
constexpr std::size_t kRpcBufferSize = 4197;
constexpr std::size_t kRpcHeaderSize = 80;
constexpr std::size_t kNdrHeaderSize = 20;
constexpr std::size_t kConnectBlocksSize = 341;
constexpr std::size_t kControlBlockSize = 32;
constexpr std::uint32_t kApplicationReadyBootTime = 309;

constexpr std::uint8_t kRpcFlagLastFragment = 0x02;  // flags 1
constexpr std::uint8_t kRpcFlagFragment = 0x04;
constexpr std::uint8_t kRpcRequest = 0;
constexpr std::uint8_t kRpcResponse = 2;
constexpr std::uint16_t kOpConnect = 0;
constexpr std::uint16_t kOpControl = 4;
constexpr std::uint16_t kOpRead = 2;
constexpr std::uint16_t kOpWrite = 3;
constexpr std::uint16_t kOpReadImplicit = 5;
constexpr std::uint16_t kIndexIm0 = 0xAFF0;  // I&M0, identification

constexpr std::uint16_t kBlockWriteReqHeader = 0x0008;
constexpr std::uint16_t kBlockWriteResHeader = 0x8008;
constexpr std::uint16_t kBlockReadReqHeader = 0x0009;
constexpr std::uint16_t kBlockReadResHeader = 0x8009;
constexpr std::uint16_t kBlockArReq = 0x0101;
constexpr std::uint16_t kBlockIocrReq = 0x0102;
constexpr std::uint16_t kBlockAlarmCrReq = 0x0103;
constexpr std::uint16_t kBlockExpectedSubmoduleReq = 0x0104;
constexpr std::uint16_t kBlockPrmEndReq = 0x0110;
constexpr std::uint16_t kBlockAppReadyReq = 0x0112;
constexpr std::uint16_t kBlockArRes = 0x8101;
constexpr std::uint16_t kBlockIocrRes = 0x8102;
constexpr std::uint16_t kBlockAlarmCrRes = 0x8103;
constexpr std::uint16_t kBlockModuleDiff = 0x8104;
constexpr std::uint16_t kBlockPrmEndRes = 0x8110;
constexpr std::uint16_t kBlockAppReadyRes = 0x8112;

constexpr std::uint16_t kControlPrmEnd = 0x0001;
constexpr std::uint16_t kControlApplicationReady = 0x0002;
constexpr std::uint16_t kControlDone = 0x0008;

struct Uuid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};
    bool operator==(const Uuid&) const = default;
};

void WriteUuid(bb::ByteWriter& w, const Uuid& u, bb::ByteOrder order = bb::ByteOrder::Big);
Uuid ReadUuid(bb::ByteReader& r, bb::ByteOrder order = bb::ByteOrder::Big);

extern const Uuid kArUuid;
extern const Uuid kPnioDeviceInterface;
extern const Uuid kCmInitiatorObject;
Uuid DeviceObjectUuid(std::uint16_t deviceId, std::uint16_t vendorId);
Uuid ActivityUuid(const Mac& own);

struct RpcHeader {
    std::uint8_t version = 4;
    std::uint8_t packetType = kRpcRequest;
    std::uint8_t flags1 = 0x20;  // idempotent
    std::uint8_t flags2 = 0;
    bb::ByteOrder order = bb::ByteOrder::Big;  // from the data representation
    std::uint8_t serialHigh = 0;
    Uuid object;
    Uuid interface;
    Uuid activity;
    std::uint32_t serverBootTime = 0;
    std::uint32_t interfaceVersion = 1;
    std::uint32_t sequence = 0;
    std::uint16_t opnum = 0;
    std::uint16_t interfaceHint = 0xFFFF;
    std::uint16_t activityHint = 0xFFFF;
    std::uint16_t fragmentLength = 0;
    std::uint16_t fragmentNumber = 0;
    std::uint8_t authProtocol = 0;
    std::uint8_t serialLow = 0;
};

// Writes big-endian with data representation 00 00 00, whatever `h.order` says.
void WriteRpcHeader(bb::ByteWriter& w, const RpcHeader& h);
std::optional<RpcHeader> ReadRpcHeader(bb::ByteSpan datagram);

// Request: argsMaximum first; response: PNIOStatus first (always big-endian bytes,
// read as a 32-bit value in the order given).
struct NdrHeader {
    std::uint32_t first = 0;  // args maximum, or the PNIOStatus
    std::uint32_t argsLength = 0;
    std::uint32_t maximumCount = 0;
    std::uint32_t offset = 0;
    std::uint32_t actualCount = 0;
};

struct RpcPacket {
    RpcHeader header;
    NdrHeader ndr;
    std::uint32_t pnioStatus = 0;  // the NDR response header's first four bytes, big-endian
    bb::ByteSpan blocks;           // args length bytes, no more than arrived
    bool blocksCut = false;        // args length announced more than arrived
};

// An RPC datagram with both headers; empty when shorter than 100 bytes.
std::optional<RpcPacket> ReadRpcPacket(bb::ByteSpan datagram);

// ---- what Holvast sends --------------------------------------------------------
struct ConnectParams {
    Uuid object;                 // DeviceObjectUuid of the target
    Mac ownMac{};
    std::uint16_t sessionKey = 1;
    std::uint32_t sequence = 0;
    std::uint16_t inputLength = 8;
    std::uint16_t outputLength = 8;
    ModuleIdents idents;
};

// The whole datagram into `out` (441 bytes); 0 when it does not fit.
std::size_t BuildConnectRequest(std::span<std::uint8_t> out, const ConnectParams& p);

// The Connect of a GSDML layout: the same AR and alarm CR blocks, the IO CRs and
// the expected submodules of the layout; the datagram's size, 0 when it does not fit.
std::size_t BuildConnectRequest(std::span<std::uint8_t> out, const ConnectParams& p, const ArLayout& layout);

// A parameter record written between Connect and PrmEnd (IODWriteReq, opnum 3).
struct WriteParams {
    Uuid object;
    Mac ownMac{};
    std::uint32_t serverBootTime = 0;
    std::uint32_t sequence = 0;
    std::uint16_t recordSequence = 0;  // SeqNumber of the IODWriteReqHeader
    std::uint16_t slot = 0;
    std::uint16_t subslot = 0;
    std::uint16_t index = 0;
    bb::ByteSpan data;
};
std::size_t BuildWriteRequest(std::span<std::uint8_t> out, const WriteParams& p);
// A record Read (IODReadReq, opnum 2): WriteParams without data; `maxLength` bytes asked.
std::size_t BuildReadRequest(std::span<std::uint8_t> out, const WriteParams& p, std::uint32_t maxLength);

// The identification record I&M0 (block 0x0020), as a Read response carries it
// after its IODReadResHeader.
struct Im0Data {
    std::uint16_t vendorId = 0;
    std::string orderId;       // trailing spaces cut
    std::string serialNumber;  // trailing spaces cut
    std::uint16_t hardwareRevision = 0;
    std::string softwareRevision;  // "V1.2.3"
};
std::optional<Im0Data> ReadIm0Response(bb::ByteSpan blocks);
// "im0;<vendor id hex>;<order id>;<serial>;<hw rev>;<sw rev>"
std::string Im0Line(const Im0Data& im);

struct ControlParams {
    Uuid object;
    Mac ownMac{};
    std::uint32_t serverBootTime = 0;
    std::uint32_t sequence = 0;
    std::uint16_t sessionKey = 1;
};
// PrmEnd (IODControlReq, 132 bytes in all).
std::size_t BuildPrmEndRequest(std::span<std::uint8_t> out, const ControlParams& p);

struct ControlBlock {
    std::uint16_t type = 0;
    Uuid arUuid;
    std::uint16_t sessionKey = 0;
    std::uint16_t command = 0;
    std::uint16_t properties = 0;
};
// The first block of a control request or response.
std::optional<ControlBlock> ReadControlBlock(bb::ByteSpan blocks);

// The ApplicationReady response to the device's request: its UUIDs and sequence
// number kept (decoded in the request's byte order and written big-endian), server
// boot time 309, the IOXBlockRes with the request's ARUUID and SessionKey and
// ControlCommand Done. 0 when the request is no ApplicationReady request.
std::size_t BuildApplicationReadyResponse(std::span<std::uint8_t> out, const RpcPacket& request);

// ---- what the device answers -----------------------------------------------------
struct ConnectResponse {
    std::optional<Mac> responderMac;           // from the ARBlockRes
    std::optional<std::uint16_t> outputFrameId;  // FrameID of the IOCRBlockRes of type 2
    std::optional<std::uint16_t> inputFrameId;
    std::optional<std::uint16_t> remoteAlarmReference;  // from the AlarmCRBlockRes
    bool hasModuleDiff = false;
    std::vector<std::string> moduleDiff;  // in words
    bb::ByteSpan moduleDiffBody;          // the block after its type and length
};

// Walks the response blocks; a block announced beyond the data ends the walk.
ConnectResponse EvaluateConnectResponse(bb::ByteSpan blocks);

// Each block of a PNIO body: type, and the bytes after the 4-byte type and length,
// bounded by what arrived.
struct PnioBlock {
    std::uint16_t type = 0;
    std::uint16_t length = 0;
    bb::ByteSpan body;  // from the version bytes on
};
std::vector<PnioBlock> SplitBlocks(bb::ByteSpan blocks);

}  // namespace holvast
