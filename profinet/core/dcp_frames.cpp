// DCP requests and the reading of DCP responses, bounded by what arrived.
#include "profinet/core/dcp_frames.h"

#include <algorithm>

namespace holvast {
namespace {

constexpr std::uint8_t kOptIp = 1, kSubIpParameter = 2;
constexpr std::uint8_t kOptDevice = 2, kSubTypeOfStation = 1, kSubNameOfStation = 2, kSubDeviceId = 3;
constexpr std::uint8_t kOptControl = 5, kSubEndTransaction = 2, kSubSignal = 3, kSubFactoryReset = 5;
constexpr std::uint8_t kOptAll = 0xFF, kSubAll = 0xFF;

// Header up to DCPDataLength; the caller writes the blocks.
bb::ByteWriter StartDcp(FrameBuffer& f, const Mac& dst, const Mac& own, std::uint16_t frameId, std::uint8_t service,
                        std::uint32_t xid, std::uint16_t delay, std::uint16_t dataLength)
{
    bb::ByteWriter w = StartFrame(f, dst, own, frameId);
    w.u8(service);
    w.u8(kDcpTypeRequest);
    w.u32be(xid);
    w.u16be(delay);
    w.u16be(dataLength);
    return w;
}

std::uint16_t EvenLength(std::size_t n)
{
    return std::uint16_t(n + (n & 1));
}

void NameBytes(bb::ByteWriter& w, std::string_view name)
{
    for (char c : name)
        w.u8(std::uint8_t(c));
    if (name.size() & 1)
        w.u8(0);
}

// Copies a name block's bytes after BlockInfo into a zero-filled field; true when
// they did not all fit.
template <std::size_t N>
bool CopyName(const DcpBlock& b, std::array<std::uint8_t, N>& field)
{
    field.fill(0);
    if (b.data.size() < 2)
        return false;
    // The name is L - 2 bytes, no more than arrived.
    std::size_t n = b.length >= 2 ? b.length - 2u : 0;
    n = std::min(n, b.data.size() - 2);
    const std::size_t kept = std::min(n, N);
    std::copy_n(b.data.begin() + 2, kept, field.begin());
    return kept < n;
}

struct Ip3 {
    std::uint32_t ip, mask, gateway;
};
std::optional<Ip3> ReadIpBlock(const DcpBlock& b)
{
    bb::ByteReader r(b.data);
    const std::uint16_t info = r.u16be();
    Ip3 v{r.u32be(), r.u32be(), r.u32be()};
    if (!r.ok() || (info != 1 && info != 2))
        return std::nullopt;
    return v;
}

ParseNotes Walk(bb::ByteSpan dcp, const std::function<void(const DcpBlock&, ParseNotes&)>& each)
{
    ParseNotes notes;
    const auto h = ReadDcpHeader(dcp);
    if (!h || h->serviceId != kDcpServiceIdentify || h->serviceType != kDcpTypeSuccess)
        return notes;
    notes.parsed = true;
    notes.blocksCut = !WalkDcpBlocks(dcp, [&](const DcpBlock& b) { each(b, notes); });
    return notes;
}

}  // namespace

void BuildDcpIdentifyAll(FrameBuffer& f, const Mac& own, std::uint32_t xid)
{
    bb::ByteWriter w = StartDcp(f, kDcpMulticast, own, kFrameIdDcpIdentifyReq, kDcpServiceIdentify, xid, 0x0080, 4);
    w.u8(kOptAll);
    w.u8(kSubAll);
    w.u16be(0);
    FinishFrame(f, w);
}

bool BuildDcpIdentifyByName(FrameBuffer& f, const Mac& own, std::uint32_t xid, std::string_view name)
{
    if (name.size() > kMaxStationName)
        return false;
    bb::ByteWriter w = StartDcp(f, kDcpMulticast, own, kFrameIdDcpIdentifyReq, kDcpServiceIdentify, xid, 0x0080,
                                std::uint16_t(EvenLength(name.size()) + 4));
    w.u8(kOptDevice);
    w.u8(kSubNameOfStation);
    w.u16be(std::uint16_t(name.size()));
    NameBytes(w, name);
    FinishFrame(f, w);
    return w.ok();
}

bool BuildDcpSetName(FrameBuffer& f, const Mac& own, const Mac& device, std::uint32_t xid, std::string_view name)
{
    if (name.size() > kMaxStationName)
        return false;
    bb::ByteWriter w = StartDcp(f, device, own, kFrameIdDcpGetSet, kDcpServiceSet, xid, 0,
                                std::uint16_t(EvenLength(name.size()) + 12));
    w.u8(kOptDevice);
    w.u8(kSubNameOfStation);
    w.u16be(std::uint16_t(name.size() + 2));
    w.u16be(0x0001);  // store permanently
    NameBytes(w, name);
    w.u8(kOptControl);
    w.u8(kSubEndTransaction);
    w.u16be(2);
    w.u16be(0x0000);
    FinishFrame(f, w);
    return w.ok();
}

void BuildDcpSetIp(FrameBuffer& f, const Mac& own, const Mac& device, std::uint32_t xid, std::uint32_t ip,
                   std::uint32_t mask, std::uint32_t gateway)
{
    bb::ByteWriter w = StartDcp(f, device, own, kFrameIdDcpGetSet, kDcpServiceSet, xid, 0, 18);
    w.u8(kOptIp);
    w.u8(kSubIpParameter);
    w.u16be(14);
    w.u16be(0x0001);
    w.u32be(ip);
    w.u32be(mask);
    w.u32be(gateway);
    FinishFrame(f, w);
}

void BuildDcpSignal(FrameBuffer& f, const Mac& own, const Mac& device, std::uint32_t xid)
{
    bb::ByteWriter w = StartDcp(f, device, own, kFrameIdDcpGetSet, kDcpServiceSet, xid, 0x0080, 8);
    w.u8(kOptControl);
    w.u8(kSubSignal);
    w.u16be(4);
    w.u16be(0x0000);
    w.u16be(0x0100);  // flash once
    FinishFrame(f, w);
}

void BuildDcpFactoryReset(FrameBuffer& f, const Mac& own, const Mac& device, std::uint32_t xid)
{
    bb::ByteWriter w = StartDcp(f, device, own, kFrameIdDcpGetSet, kDcpServiceSet, xid, 0x0080, 6);
    w.u8(kOptControl);
    w.u8(kSubFactoryReset);
    w.u16be(2);
    w.u16be(0x0000);
    FinishFrame(f, w);
}

std::optional<DcpHeader> ReadDcpHeader(bb::ByteSpan dcp)
{
    bb::ByteReader r(dcp);
    DcpHeader h;
    h.serviceId = r.u8();
    h.serviceType = r.u8();
    h.xid = r.u32be();
    h.responseDelay = r.u16be();
    h.dataLength = r.u16be();
    if (!r.ok())
        return std::nullopt;
    return h;
}

bool WalkDcpBlocks(bb::ByteSpan dcp, const std::function<void(const DcpBlock&)>& visit)
{
    const auto h = ReadDcpHeader(dcp);
    if (!h)
        return false;
    const bb::ByteSpan arrived = dcp.subspan(kDcpHeaderSize);
    const bool announcedFits = h->dataLength <= arrived.size();
    const bb::ByteSpan blocks = arrived.first(std::min<std::size_t>(h->dataLength, arrived.size()));
    bool whole = announcedFits;
    std::size_t at = 0;
    while (at + 4 <= blocks.size()) {
        DcpBlock b;
        b.option = blocks[at];
        b.suboption = blocks[at + 1];
        b.length = std::uint16_t((blocks[at + 2] << 8) | blocks[at + 3]);
        const std::size_t dataAt = at + 4;
        const std::size_t avail = blocks.size() - dataAt;
        if (b.length > avail)
            whole = false;
        b.data = blocks.subspan(dataAt, std::min<std::size_t>(b.length, avail));
        visit(b);
        at = dataAt + b.length + (b.length & 1);
    }
    if (at < blocks.size())
        whole = false;  // a few bytes that cannot hold a block header
    return whole;
}

ParseNotes ParseIdentify(bb::ByteSpan dcp, IdentifyRecord& rec)
{
    return Walk(dcp, [&](const DcpBlock& b, ParseNotes& notes) {
        if (b.option == kOptIp && b.suboption == kSubIpParameter) {
            if (const auto v = ReadIpBlock(b)) {
                rec.ip = v->ip;
                rec.mask = v->mask;
                rec.gateway = v->gateway;
            }
        } else if (b.option == kOptDevice && b.suboption == kSubTypeOfStation) {
            notes.lines.push_back("Type of Station:" + std::string(b.data.begin() + std::min<std::size_t>(2, b.data.size()),
                                                                   b.data.end()));
        } else if (b.option == kOptDevice && b.suboption == kSubNameOfStation) {
            notes.nameCut = CopyName(b, rec.nameOfStation) || notes.nameCut;
            notes.lines.push_back("Reading Name: " + NameText(rec.nameOfStation));
        } else if (b.option == kOptDevice && b.suboption == kSubDeviceId) {
            bb::ByteReader r(b.data, 2);
            const std::uint16_t vendor = r.u16be();
            const std::uint16_t device = r.u16be();
            if (r.ok()) {
                rec.vendorId = vendor;
                rec.deviceId = device;
            }
        }
    });
}

ParseNotes ParseIdentifyIntoTable(bb::ByteSpan dcp, DeviceRow& row)
{
    return Walk(dcp, [&](const DcpBlock& b, ParseNotes& notes) {
        if (b.option == kOptIp && b.suboption == kSubIpParameter) {
            if (const auto v = ReadIpBlock(b)) {
                row.ip = v->ip;
                row.mask = v->mask;
                row.gateway = v->gateway;
            }
        } else if (b.option == kOptDevice && b.suboption == kSubTypeOfStation) {
            notes.lines.push_back("Type of Station:" + std::string(b.data.begin() + std::min<std::size_t>(2, b.data.size()),
                                                                   b.data.end()));
        } else if (b.option == kOptDevice && b.suboption == kSubNameOfStation) {
            notes.nameCut = CopyName(b, row.nameOfStation) || notes.nameCut;
        } else if (b.option == kOptDevice && b.suboption == kSubDeviceId) {
            bb::ByteReader r(b.data, 2);
            const std::uint16_t vendor = r.u16be();
            const std::uint16_t device = r.u16be();
            if (r.ok()) {
                row.vendorId = vendor;
                row.deviceId = device;
                row.deviceFlag = 1;
            }
        }
    });
}

std::string NameText(bb::ByteSpan field)
{
    const auto end = std::find(field.begin(), field.end(), std::uint8_t(0));
    return std::string(field.begin(), end);
}

std::string FilterStationName(bb::ByteSpan field)
{
    std::string out;
    for (std::uint8_t c : field)
        if ((c >= 33 && c <= 90) || (c >= 97 && c <= 122))
            out += char(c);
    return out;
}

std::int32_t DcpSetResult(bb::ByteSpan dcp)
{
    const auto h = ReadDcpHeader(dcp);
    if (!h)
        return kSetResultShort;
    if (h->serviceId != kDcpServiceSet)
        return h->serviceId;
    if (h->serviceType != kDcpTypeSuccess)
        return h->serviceType;
    if (dcp.size() <= 16)
        return kSetResultShort;
    return dcp[16];
}

void StoreIdentifyResponse(bb::ByteSpan dcp, StoredResponse& store)
{
    const auto h = ReadDcpHeader(dcp);
    const std::size_t announced = h ? kDcpHeaderSize + h->dataLength : dcp.size();
    const std::size_t n = std::min({announced, dcp.size(), store.bytes.size()});
    std::copy_n(dcp.begin(), n, store.bytes.begin());
    std::fill(store.bytes.begin() + n, store.bytes.end(), 0);
    store.size = n;
    store.cut = n < announced;
}

}  // namespace holvast
