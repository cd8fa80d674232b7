// DCE/RPC and PNIO-CM frames: headers through the byte writer and reader, the
// Connect and control requests, the evaluation of what the device answers.
#include "profinet/core/rpc_frames.h"

#include <algorithm>
#include <cstdio>

#include "profinet/core/pnio_status.h"

namespace holvast {

using bb::ByteOrder;

const Uuid kArUuid{0xFD09ACF0, 0x1B3F, 0x7E4B, {0x9A, 0x41, 0xA1, 0xFA, 0xBD, 0x8E, 0xB1, 0xD5}};
const Uuid kPnioDeviceInterface{0xDEA00001, 0x6C97, 0x11D1, {0x82, 0x71, 0x00, 0xA0, 0x24, 0x42, 0xDF, 0x7D}};
const Uuid kCmInitiatorObject{0xDEA00000, 0x6C97, 0x11D1, {0x82, 0x71, 0x00, 0x00, 0x01, 0x01, 0x00, 0x2A}};

Uuid DeviceObjectUuid(std::uint16_t deviceId, std::uint16_t vendorId)
{
    return {0xDEA00000,
            0x6C97,
            0x11D1,
            {0x82, 0x71, 0x00, 0x01, std::uint8_t(deviceId >> 8), std::uint8_t(deviceId), std::uint8_t(vendorId >> 8),
             std::uint8_t(vendorId)}};
}

Uuid ActivityUuid(const Mac& own)
{
    return {0x00000003, 0x0000, 0x1010, {0x82, 0x86, own[0], own[1], own[2], own[3], own[4], own[5]}};
}

void WriteUuid(bb::ByteWriter& w, const Uuid& u, ByteOrder order)
{
    w.u32(u.data1, order);
    w.u16(u.data2, order);
    w.u16(u.data3, order);
    w.bytes(u.data4);
}

Uuid ReadUuid(bb::ByteReader& r, ByteOrder order)
{
    Uuid u;
    u.data1 = r.u32(order);
    u.data2 = r.u16(order);
    u.data3 = r.u16(order);
    const bb::ByteSpan d4 = r.take(8);
    std::copy(d4.begin(), d4.end(), u.data4.begin());
    return u;
}

void WriteRpcHeader(bb::ByteWriter& w, const RpcHeader& h)
{
    constexpr ByteOrder be = ByteOrder::Big;
    w.u8(h.version);
    w.u8(h.packetType);
    w.u8(h.flags1);
    w.u8(h.flags2);
    w.zeros(3);  // big-endian integers, ASCII, IEEE floats
    w.u8(h.serialHigh);
    WriteUuid(w, h.object, be);
    WriteUuid(w, h.interface, be);
    WriteUuid(w, h.activity, be);
    w.u32be(h.serverBootTime);
    w.u32be(h.interfaceVersion);
    w.u32be(h.sequence);
    w.u16be(h.opnum);
    w.u16be(h.interfaceHint);
    w.u16be(h.activityHint);
    w.u16be(h.fragmentLength);
    w.u16be(h.fragmentNumber);
    w.u8(h.authProtocol);
    w.u8(h.serialLow);
}

std::optional<RpcHeader> ReadRpcHeader(bb::ByteSpan d)
{
    bb::ByteReader r(d);
    RpcHeader h;
    h.version = r.u8();
    h.packetType = r.u8();
    h.flags1 = r.u8();
    h.flags2 = r.u8();
    const std::uint8_t drep0 = r.u8();
    r.skip(2);
    h.order = (drep0 & 0x10) ? ByteOrder::Little : ByteOrder::Big;
    h.serialHigh = r.u8();
    h.object = ReadUuid(r, h.order);
    h.interface = ReadUuid(r, h.order);
    h.activity = ReadUuid(r, h.order);
    h.serverBootTime = r.u32(h.order);
    h.interfaceVersion = r.u32(h.order);
    h.sequence = r.u32(h.order);
    h.opnum = r.u16(h.order);
    h.interfaceHint = r.u16(h.order);
    h.activityHint = r.u16(h.order);
    h.fragmentLength = r.u16(h.order);
    h.fragmentNumber = r.u16(h.order);
    h.authProtocol = r.u8();
    h.serialLow = r.u8();
    if (!r.ok())
        return std::nullopt;
    return h;
}

std::optional<RpcPacket> ReadRpcPacket(bb::ByteSpan d)
{
    const auto h = ReadRpcHeader(d);
    if (!h)
        return std::nullopt;
    RpcPacket p;
    p.header = *h;
    bb::ByteReader r(d, kRpcHeaderSize);
    {
        bb::ByteReader s(d, kRpcHeaderSize);
        p.pnioStatus = s.u32be();
    }
    p.ndr.first = r.u32(h->order);
    p.ndr.argsLength = r.u32(h->order);
    p.ndr.maximumCount = r.u32(h->order);
    p.ndr.offset = r.u32(h->order);
    p.ndr.actualCount = r.u32(h->order);
    if (!r.ok())
        return std::nullopt;
    const bb::ByteSpan rest = r.rest();
    p.blocksCut = p.ndr.argsLength > rest.size();
    p.blocks = rest.first(std::min<std::size_t>(p.ndr.argsLength, rest.size()));
    return p;
}

namespace {

void BlockHeader(bb::ByteWriter& w, std::uint16_t type, std::uint16_t length)
{
    w.u16be(type);
    w.u16be(length);
    w.u8(1);  // version high
    w.u8(0);  // version low
}

void RequestNdr(bb::ByteWriter& w, std::uint32_t length)
{
    w.u32be(4096);  // args maximum
    w.u32be(length);
    w.u32be(4096);  // maximum count
    w.u32be(0);
    w.u32be(length);
}

RpcHeader RequestHeader(const Uuid& object, const Mac& own, std::uint32_t bootTime, std::uint32_t sequence,
                        std::uint16_t opnum, std::size_t body)
{
    RpcHeader h;
    h.object = object;
    h.interface = kPnioDeviceInterface;
    h.activity = ActivityUuid(own);
    h.serverBootTime = bootTime;
    h.sequence = sequence;
    h.opnum = opnum;
    h.fragmentLength = std::uint16_t(body);
    return h;
}

// An IOCRBlockReq up to its list of IO data objects: RT class 1, sent every 128 ms,
// one API; the input CR with its frame ID, the output CR's chosen by the device.
void IocrBlockHead(bb::ByteWriter& w, bool input, std::uint16_t blockLength, std::uint16_t crDataLength)
{
    BlockHeader(w, kBlockIocrReq, blockLength);
    w.u16be(input ? 1 : 2);  // IOCRType
    w.u16be(input ? 1 : 2);  // IOCRReference
    w.u16be(kEtherTypeProfinet);
    w.u32be(0x00000001);  // RT class 1
    w.u16be(crDataLength);
    w.u16be(input ? kFrameIdInput : 0xFFFF);
    w.u16be(32);   // SendClockFactor: 1 ms
    w.u16be(128);  // ReductionRatio: 128 ms
    w.u16be(1);    // Phase
    w.u16be(0);    // Sequence
    w.u32be(0xFFFFFFFF);
    w.u16be(3);  // WatchdogFactor
    w.u16be(3);  // DataHoldFactor
    w.u16be(0xC000);
    w.zeros(6);  // multicast MAC
    w.u16be(1);  // NumberOfAPIs
    w.u32be(0);  // API
}

void IocrBlock(bb::ByteWriter& w, bool input, std::uint16_t dataLength)
{
    IocrBlockHead(w, input, 68, std::max<std::uint16_t>(std::uint16_t(dataLength + 3), 40));
    if (input) {
        w.u16be(2);  // IO data objects: DAP and the input submodule
        w.u16be(0), w.u16be(1), w.u16be(0);
        w.u16be(1), w.u16be(1), w.u16be(1);
        w.u16be(1);  // IOCS of the output submodule, after the input data
        w.u16be(2), w.u16be(1), w.u16be(std::uint16_t(dataLength + 2));
    } else {
        w.u16be(1);
        w.u16be(2), w.u16be(1), w.u16be(2);
        w.u16be(2);
        w.u16be(0), w.u16be(1), w.u16be(0);
        w.u16be(1), w.u16be(1), w.u16be(1);
    }
}

void ExpectedSubmoduleBlock(bb::ByteWriter& w, std::uint16_t slot, const SlotIdents& ids, std::uint16_t properties,
                            std::uint16_t description, std::uint16_t length)
{
    BlockHeader(w, kBlockExpectedSubmoduleReq, 32);
    w.u16be(1);  // NumberOfAPIs
    w.u32be(0);
    w.u16be(slot);
    w.u32be(ids.module);
    w.u16be(0);  // ModuleProperties
    w.u16be(1);  // NumberOfSubmodules
    w.u16be(1);  // subslot
    w.u32be(ids.submodule);
    w.u16be(properties);
    w.u16be(description);
    w.u16be(length);
    w.u8(1);  // LengthIOCS
    w.u8(1);  // LengthIOPS
}

void ControlBlockOut(bb::ByteWriter& w, std::uint16_t type, const Uuid& ar, std::uint16_t sessionKey,
                     std::uint16_t command)
{
    BlockHeader(w, type, 28);
    w.u16be(0);
    WriteUuid(w, ar);
    w.u16be(sessionKey);
    w.u16be(0);
    w.u16be(command);
    w.u16be(0);
}

void ArBlock(bb::ByteWriter& w, const ConnectParams& p)
{
    BlockHeader(w, kBlockArReq, 59);
    w.u16be(0x0001);  // IO controller AR
    WriteUuid(w, kArUuid);
    w.u16be(p.sessionKey);
    w.bytes(p.ownMac);
    WriteUuid(w, kCmInitiatorObject);
    w.u32be(0x00000011);  // state active, parameterization server is the CM initiator
    w.u16be(600);         // activity time-out 60 s
    w.u16be(0x0000);      // UDP RT port
    w.u16be(5);
    w.bytes(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>("PN-IO"), 5));
}

void AlarmCrBlock(bb::ByteWriter& w)
{
    BlockHeader(w, kBlockAlarmCrReq, 22);
    w.u16be(1);  // AlarmCRType
    w.u16be(kEtherTypeProfinet);
    w.u32be(0);    // AlarmCRProperties
    w.u16be(1);    // RTATimeoutFactor
    w.u16be(3);    // RTARetries
    w.u16be(2);    // LocalAlarmReference
    w.u16be(200);  // MaxAlarmDataLength
    w.u16be(0xC000);
    w.u16be(0xA000);
}

// The IOCR of a layout: the same fixed part as the gateway's, then the data
// objects and IOCS entries where the layout placed them.
void LayoutIocrBlock(bb::ByteWriter& w, bool input, const ArLayout& l)
{
    std::uint16_t objects = 0, iocs = 0;
    for (const ArSubmodule& s : l.submodules) {
        const bool data = input ? s.inInputCr() : s.inOutputCr();
        const bool consumer = input ? s.inOutputCr() : s.inInputCr();
        objects = std::uint16_t(objects + (data ? 1 : 0));
        iocs = std::uint16_t(iocs + (consumer ? 1 : 0));
    }
    IocrBlockHead(w, input, std::uint16_t(50 + 6 * (objects + iocs)),
                  input ? l.inputCrDataLength() : l.outputCrDataLength());
    w.u16be(objects);
    for (const ArSubmodule& s : l.submodules)
        if (input ? s.inInputCr() : s.inOutputCr()) {
            w.u16be(s.slot), w.u16be(s.subslot);
            w.u16be(input ? s.inputDataOffset : s.outputDataOffset);
        }
    w.u16be(iocs);
    for (const ArSubmodule& s : l.submodules)
        if (input ? s.inOutputCr() : s.inInputCr()) {
            w.u16be(s.slot), w.u16be(s.subslot);
            w.u16be(input ? s.inputIocsOffset : s.outputIocsOffset);
        }
}

// One ExpectedSubmoduleBlockReq per slot, with every submodule of the slot.
void LayoutExpectedSubmodules(bb::ByteWriter& w, const ArLayout& l)
{
    for (std::size_t first = 0; first < l.submodules.size();) {
        std::size_t end = first;
        unsigned length = 2 + 2 + 4 + 2 + 4 + 2 + 2;
        while (end < l.submodules.size() && l.submodules[end].slot == l.submodules[first].slot) {
            const ArSubmodule& s = l.submodules[end];
            length += 2 + 4 + 2 + 6 * (s.ioType() == 3 ? 2 : 1);
            ++end;
        }
        const ArSubmodule& head = l.submodules[first];
        BlockHeader(w, kBlockExpectedSubmoduleReq, std::uint16_t(length));
        w.u16be(1);  // NumberOfAPIs
        w.u32be(0);
        w.u16be(head.slot);
        w.u32be(head.moduleIdent);
        w.u16be(0);  // ModuleProperties
        w.u16be(std::uint16_t(end - first));
        for (std::size_t i = first; i < end; ++i) {
            const ArSubmodule& s = l.submodules[i];
            w.u16be(s.subslot);
            w.u32be(s.submoduleIdent);
            w.u16be(s.ioType());  // SubmoduleProperties
            // A submodule without IO data is described as input of length 0.
            if (s.ioType() != 2) {
                w.u16be(1), w.u16be(s.inputLength);
                w.u8(s.iocsLength), w.u8(s.iopsLength);
            }
            if (s.ioType() & 2) {
                w.u16be(2), w.u16be(s.outputLength);
                w.u8(s.iocsLength), w.u8(s.iopsLength);
            }
        }
        first = end;
    }
}

}  // namespace

std::size_t BuildConnectRequest(std::span<std::uint8_t> out, const ConnectParams& p)
{
    bb::ByteWriter w(out);
    WriteRpcHeader(w, RequestHeader(p.object, p.ownMac, 0, p.sequence, kOpConnect, kNdrHeaderSize + kConnectBlocksSize));
    RequestNdr(w, kConnectBlocksSize);
    ArBlock(w, p);
    IocrBlock(w, true, p.inputLength);
    IocrBlock(w, false, p.outputLength);
    ExpectedSubmoduleBlock(w, 0, p.idents.dap, 0, 1, 0);
    ExpectedSubmoduleBlock(w, 1, p.idents.input, 1, 1, p.inputLength);
    ExpectedSubmoduleBlock(w, 2, p.idents.output, 2, 2, p.outputLength);
    AlarmCrBlock(w);
    return w.ok() ? w.size() : 0;
}

std::size_t BuildConnectRequest(std::span<std::uint8_t> out, const ConnectParams& p, const ArLayout& layout)
{
    std::array<std::uint8_t, kRpcBufferSize> blocks{};
    bb::ByteWriter b(blocks);
    ArBlock(b, p);
    LayoutIocrBlock(b, true, layout);
    LayoutIocrBlock(b, false, layout);
    LayoutExpectedSubmodules(b, layout);
    AlarmCrBlock(b);
    if (!b.ok() || kRpcHeaderSize + kNdrHeaderSize + b.size() > out.size())
        return 0;
    bb::ByteWriter w(out);
    WriteRpcHeader(w, RequestHeader(p.object, p.ownMac, 0, p.sequence, kOpConnect, kNdrHeaderSize + b.size()));
    RequestNdr(w, std::uint32_t(b.size()));
    w.bytes(std::span<const std::uint8_t>(blocks.data(), b.size()));
    return w.ok() ? w.size() : 0;
}

namespace {

// IODWriteReq and IODReadReq: the same 64-byte header; a Write's data after it.
std::size_t RecordRequest(std::span<std::uint8_t> out, const WriteParams& p, bool write, std::uint32_t length)
{
    constexpr std::size_t kHeader = 64;
    bb::ByteWriter w(out);
    const std::size_t blocks = kHeader + (write ? p.data.size() : 0);
    WriteRpcHeader(w, RequestHeader(p.object, p.ownMac, p.serverBootTime, p.sequence, write ? kOpWrite : kOpRead,
                                    kNdrHeaderSize + blocks));
    RequestNdr(w, std::uint32_t(blocks));
    BlockHeader(w, write ? kBlockWriteReqHeader : kBlockReadReqHeader, 60);
    w.u16be(p.recordSequence);
    WriteUuid(w, kArUuid);
    w.u32be(0);  // API
    w.u16be(p.slot);
    w.u16be(p.subslot);
    w.u16be(0);  // padding
    w.u16be(p.index);
    w.u32be(length);
    w.zeros(24);  // RWPadding
    if (write)
        w.bytes(p.data);
    return w.ok() ? w.size() : 0;
}

std::string Trimmed(bb::ByteSpan text)
{
    std::string s(text.begin(), text.end());
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
        s.pop_back();
    return s;
}

}  // namespace

std::size_t BuildWriteRequest(std::span<std::uint8_t> out, const WriteParams& p)
{
    return RecordRequest(out, p, true, std::uint32_t(p.data.size()));
}

std::size_t BuildReadRequest(std::span<std::uint8_t> out, const WriteParams& p, std::uint32_t maxLength)
{
    return RecordRequest(out, p, false, maxLength);
}

std::optional<Im0Data> ReadIm0Response(bb::ByteSpan blocks)
{
    bb::ByteReader r(blocks);
    if (r.u16be() != kBlockReadResHeader)
        return std::nullopt;
    r.skip(62);  // the rest of the IODReadResHeader
    if (r.u16be() != 0x0020)
        return std::nullopt;
    r.skip(4);  // length, version
    Im0Data im;
    im.vendorId = r.u16be();
    im.orderId = Trimmed(r.take(20));
    im.serialNumber = Trimmed(r.take(16));
    im.hardwareRevision = r.u16be();
    const bb::ByteSpan sw = r.take(4);
    if (!r.ok())
        return std::nullopt;
    im.softwareRevision = std::string(1, char(sw[0])) + std::to_string(sw[1]) + "." + std::to_string(sw[2]) + "." +
                          std::to_string(sw[3]);
    return im;
}

std::string Im0Line(const Im0Data& im)
{
    char vendor[8];
    std::snprintf(vendor, sizeof vendor, "%04X", unsigned(im.vendorId));
    return "im0;" + std::string(vendor) + ";" + im.orderId + ";" + im.serialNumber + ";" +
           std::to_string(im.hardwareRevision) + ";" + im.softwareRevision;
}

std::size_t BuildPrmEndRequest(std::span<std::uint8_t> out, const ControlParams& p)
{
    bb::ByteWriter w(out);
    WriteRpcHeader(w, RequestHeader(p.object, p.ownMac, p.serverBootTime, p.sequence, kOpControl,
                                    kNdrHeaderSize + kControlBlockSize));
    RequestNdr(w, kControlBlockSize);
    ControlBlockOut(w, kBlockPrmEndReq, kArUuid, p.sessionKey, kControlPrmEnd);
    return w.ok() ? w.size() : 0;
}

std::optional<ControlBlock> ReadControlBlock(bb::ByteSpan blocks)
{
    bb::ByteReader r(blocks);
    ControlBlock b;
    b.type = r.u16be();
    const std::uint16_t length = r.u16be();
    r.skip(2);  // version
    r.skip(2);  // reserved
    b.arUuid = ReadUuid(r);
    b.sessionKey = r.u16be();
    r.skip(2);
    b.command = r.u16be();
    b.properties = r.u16be();
    if (!r.ok() || length < 28)
        return std::nullopt;
    return b;
}

std::size_t BuildApplicationReadyResponse(std::span<std::uint8_t> out, const RpcPacket& request)
{
    const auto block = ReadControlBlock(request.blocks);
    if (!block || block->type != kBlockAppReadyReq)
        return 0;
    RpcHeader h = request.header;
    h.packetType = kRpcResponse;
    h.flags1 = 0x0A;  // last fragment, no fragment acknowledgement
    h.flags2 = 0;
    h.serverBootTime = kApplicationReadyBootTime;
    h.fragmentLength = kNdrHeaderSize + kControlBlockSize;
    h.fragmentNumber = 0;
    h.authProtocol = 0;
    h.serialHigh = 0;
    h.serialLow = 0;
    h.opnum = kOpControl;
    h.interfaceHint = 0xFFFF;
    h.activityHint = 0xFFFF;
    bb::ByteWriter w(out);
    WriteRpcHeader(w, h);
    w.u32be(0);  // PNIOStatus
    w.u32be(kControlBlockSize);
    w.u32be(request.ndr.maximumCount);
    w.u32be(0);
    w.u32be(kControlBlockSize);
    ControlBlockOut(w, kBlockAppReadyRes, block->arUuid, block->sessionKey, kControlDone);
    return w.ok() ? w.size() : 0;
}

std::vector<PnioBlock> SplitBlocks(bb::ByteSpan blocks)
{
    std::vector<PnioBlock> out;
    bb::ByteReader r(blocks);
    while (r.remaining() >= 4) {
        PnioBlock b;
        b.type = r.u16be();
        b.length = r.u16be();
        const std::size_t n = std::min<std::size_t>(b.length, r.remaining());
        b.body = r.take(n);
        out.push_back(b);
        if (n < b.length)
            break;
    }
    return out;
}

ConnectResponse EvaluateConnectResponse(bb::ByteSpan blocks)
{
    ConnectResponse res;
    for (const PnioBlock& b : SplitBlocks(blocks)) {
        bb::ByteReader r(b.body);
        r.skip(2);  // version
        if (b.type == kBlockArRes) {
            r.skip(2 + 16 + 2);  // ARType, ARUUID, SessionKey
            const bb::ByteSpan mac = r.take(6);
            if (r.ok()) {
                Mac m;
                std::copy(mac.begin(), mac.end(), m.begin());
                res.responderMac = m;
            }
        } else if (b.type == kBlockIocrRes) {
            const std::uint16_t type = r.u16be();
            r.skip(2);
            const std::uint16_t frameId = r.u16be();
            if (!r.ok())
                continue;
            if (type == 2)
                res.outputFrameId = frameId;
            else if (type == 1)
                res.inputFrameId = frameId;
        } else if (b.type == kBlockAlarmCrRes) {
            r.skip(2);  // AlarmCRType
            const std::uint16_t ref = r.u16be();
            if (r.ok())
                res.remoteAlarmReference = ref;
        } else if (b.type == kBlockModuleDiff) {
            res.hasModuleDiff = true;
            res.moduleDiff = DescribeModuleDiff(b.body);
            res.moduleDiffBody = b.body;
        }
    }
    return res;
}

}  // namespace holvast
