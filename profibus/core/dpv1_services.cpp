#include "profibus/core/dpv1_services.h"

#include <algorithm>
#include <cstdio>

#include "common/core/byte_io.h"

namespace tolvik {

namespace {

// Upper-case hex with at least `digits` digits.
std::string hex(std::uint32_t v, int digits)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*X", digits, unsigned(v));
    return buf;
}

std::string ref(const TDPEResult& r) { return "Ref: " + hex(r.reference, 4); }

void negativeLines(std::vector<std::string>& out, const char* title, const TDPEResult& r)
{
    out.push_back(title);
    out.push_back(ref(r));
    out.push_back("ErrorDecode: " + hex(r.body[0], 2));
    out.push_back("ErrorCode1: " + hex(r.body[1], 2));
    out.push_back("ErrorCode2: " + hex(r.body[2], 2));
}

bool fitsByte(long long v) { return v >= 0 && v <= 0xFF; }

}  // namespace

std::string DpeCheckText(DpeCheck c)
{
    switch (c) {
    case DpeCheck::Ok:
        return "";
    case DpeCheck::BadSlot:
        return "Slot out of range (0..255)!";
    case DpeCheck::BadIndex:
        return "Index out of range (0..255)!";
    case DpeCheck::BadLength:
        return "Length out of range (0..240)!";
    case DpeCheck::TooMuchData:
        return "Too many DPV1 data bytes (at most 240)!";
    }
    return "";
}

TDPERequest MakeInitiateRequest(std::uint32_t reference, std::uint32_t slaveAddress)
{
    TDPERequest r;
    r.reference = reference;
    r.service = kDpeInitiate;
    bb::ByteWriter w(r.params);
    w.u32le(slaveAddress);      // 8
    w.u32le(kDpeSendTimeout);   // 12
    w.u8(1);                    // 16 Features_Supported1: DPV1 read and write
    w.u8(0);                    // 17 Features_Supported2
    w.u8(0);                    // 18 Profile_Features_Supported1
    w.u8(0);                    // 19 Profile_Features_Supported2
    w.u16le(0);                 // 20 Profile_Ident_Number
    w.zeros(2);
    w.u8(0);                    // 24 S_Type
    w.u8(2);                    // 25 S_Len
    w.u8(0);                    // 26 D_Type
    w.u8(2);                    // 27 D_Len
    w.u16le(0);                 // 28 S_Addr
    w.u16le(0);                 // 30 D_Addr
    return r;
}

TDPERequest MakeAbortRequest(std::uint32_t reference)
{
    TDPERequest r;
    r.reference = reference;
    r.service = kDpeAbort;
    return r;  // offsets 8 and 9 (subnet, reason) stay 0
}

DpeCheck MakeReadRequest(std::uint32_t reference, long long slot, long long index, long long length,
                         TDPERequest& out)
{
    if (!fitsByte(slot))
        return DpeCheck::BadSlot;
    if (!fitsByte(index))
        return DpeCheck::BadIndex;
    if (length < 0 || length > static_cast<long long>(dpv1::kMaxData))
        return DpeCheck::BadLength;
    TDPERequest r;
    r.reference = reference;
    r.service = kDpeRead;
    r.params[0] = std::uint8_t(slot);
    r.params[1] = std::uint8_t(index);
    r.params[2] = std::uint8_t(length);
    out = r;
    return DpeCheck::Ok;
}

DpeCheck MakeTransportRequest(std::uint32_t reference, long long slot, long long index, bb::ByteSpan data,
                              TDPERequest& out)
{
    if (!fitsByte(slot))
        return DpeCheck::BadSlot;
    if (!fitsByte(index))
        return DpeCheck::BadIndex;
    if (data.size() > dpv1::kMaxData)
        return DpeCheck::TooMuchData;
    TDPERequest r;
    r.reference = reference;
    r.service = kDpeTransport;
    r.params[0] = std::uint8_t(slot);
    r.params[1] = std::uint8_t(index);
    r.params[2] = std::uint8_t(data.size());
    std::copy(data.begin(), data.end(), r.params.begin() + 3);
    out = r;
    return DpeCheck::Ok;
}

std::string DpeReadDataLine(const TDPEResult& r)
{
    std::string line;
    for (std::uint8_t b : r.lengthData())
        line += " " + hex(b, 2);
    return line;
}

std::vector<std::string> DpeResultLines(const TDPEResult& r)
{
    std::vector<std::string> out;
    const std::uint8_t type = std::uint8_t(r.type & 0xFF);
    switch (type) {
    case kDpeInitiatePos:
        out = {"DPE Initiate confirmation positive!", ref(r),
               "FeaturesSupported1: " + hex(r.body[0], 2), "FeaturesSupported2: " + hex(r.body[1], 2),
               "ProfileFeaturesSupported1: " + hex(r.body[2], 2),
               "ProfileFeaturesSupported2: " + hex(r.body[3], 2),
               "ProfileIdentNumber: " + hex(r.integerField(), 4)};
        break;
    case kDpeInitiateNeg:
        negativeLines(out, "DPE Initiate confirmation negative!", r);
        break;
    case kDpeReadNeg:
        negativeLines(out, "DPE Read confirmation negative!", r);
        break;
    case kDpeWriteNeg:
        negativeLines(out, "DPE Write confirmation negative!", r);
        break;
    case kDpeTransportNeg:
        negativeLines(out, "DPE Data Transport confirmation negative!", r);
        break;
    case kDpeReadPos:
        out = {"DPE Read confirmation positive!", "Ref: " + std::to_string(r.reference), "Data:",
               DpeReadDataLine(r)};
        break;
    case kDpeWritePos:
        out = {"DPE Write confirmation positive!"};
        break;
    case kDpeTransportPos:
        out = {"DPE Data Transport confirmation positive!", ref(r), "Data:"};
        for (std::uint8_t b : r.lengthData())
            out.push_back(hex(b, 2));
        break;
    case kDpeReset:
        out = {"DPE Reset Confirmation!", ref(r)};
        break;
    case kDpeAbortInd:
        out = {"DPE Abort Indication!", ref(r),
               std::string("Locally generated: ") + (r.body[0] ? "true" : "false"),
               "Subnet: " + std::to_string(r.body[1]), "Reason code: " + hex(r.body[2], 2),
               "Additional detail: " + hex(r.integerField(), 4)};
        break;
    case kDpeClosedInd:
        out = {"DPE Closed Indication!", ref(r)};
        break;
    case kDpeRejectInd:
        out = {"DPE Reject Indication!", ref(r), "Reason code: " + hex(r.body[0], 2)};
        break;
    case kDpeFaultInd:
        out = {"DPE Fault Indication!", ref(r)};
        break;
    default:
        out = {"Unhandled DPE result type: " + hex(type, 4)};
        break;
    }
    out.emplace_back();
    return out;
}

DpeRequestFields ReadDpeRequest(const TDPERequest& r)
{
    DpeRequestFields f;
    bb::ByteReader rd(r.params);
    if (r.service == kDpeInitiate) {
        f.slaveAddress = rd.u32le();
        dpv1::InitiateFields& i = f.initiate;
        i.sendTimeout = std::uint16_t(std::min<std::uint32_t>(rd.u32le(), 0xFFFF));
        i.features1 = rd.u8();
        i.features2 = rd.u8();
        i.profileFeatures1 = rd.u8();
        i.profileFeatures2 = rd.u8();
        i.profileIdent = rd.u16le();
        rd.skip(2);
        i.sType = rd.u8();
        i.sLen = std::min<std::uint8_t>(rd.u8(), 2);  // the record holds two address bytes each
        i.dType = rd.u8();
        i.dLen = std::min<std::uint8_t>(rd.u8(), 2);
        const bb::ByteSpan s = rd.take(2);
        const bb::ByteSpan d = rd.take(2);
        std::copy_n(s.begin(), i.sLen, i.sAddr.begin());
        std::copy_n(d.begin(), i.dLen, i.dAddr.begin());
        return f;
    }
    f.slot = rd.u8();
    f.index = rd.u8();
    f.length = rd.u8();
    if (r.service == kDpeTransport) {
        // The count byte cannot pass the record's 273-byte field; the driver also
        // refuses more than a PDU carries.
        f.data = bb::ByteSpan(r.params.data() + 3, std::min<std::size_t>(f.length, TDPERequest::kTransportDataField));
    }
    return f;
}

TDPEResult DpeInitiateConfirm(std::uint32_t reference, const dpv1::InitiateFields& f)
{
    TDPEResult r;
    r.type = kDpeInitiatePos;
    r.reference = reference;
    r.body[0] = f.features1;
    r.body[1] = f.features2;
    r.body[2] = f.profileFeatures1;
    r.body[3] = f.profileFeatures2;
    r.setIntegerField(f.profileIdent);
    return r;
}

TDPEResult DpeNegative(std::uint32_t type, std::uint32_t reference, std::uint8_t decode, std::uint8_t code1,
                       std::uint8_t code2)
{
    TDPEResult r;
    r.type = type;
    r.reference = reference;
    r.body[0] = decode;
    r.body[1] = code1;
    r.body[2] = code2;
    return r;
}

TDPEResult DpeDataConfirm(std::uint32_t type, std::uint32_t reference, bb::ByteSpan data)
{
    TDPEResult r;
    r.type = type;
    r.reference = reference;
    const std::size_t n = std::min({data.size(), TDPEResult::kDataField, std::size_t(0xFF)});
    r.body[0] = std::uint8_t(n);
    std::copy_n(data.begin(), n, r.body.begin() + 1);
    return r;
}

TDPEResult DpeAbortIndication(std::uint32_t reference, bool local, std::uint8_t subnet, std::uint8_t reason,
                              std::uint32_t detail)
{
    TDPEResult r;
    r.type = kDpeAbortInd;
    r.reference = reference;
    r.body[0] = local ? 1 : 0;
    r.body[1] = subnet;
    r.body[2] = reason;
    r.setIntegerField(detail);
    return r;
}

TDPEResult DpeIndication(std::uint32_t type, std::uint32_t reference)
{
    TDPEResult r;
    r.type = type;
    r.reference = reference;
    return r;
}

}  // namespace tolvik
