#include "profibus/core/fdl_telegram.h"

#include "common/core/byte_io.h"

namespace tolvik::fdl {

namespace {

constexpr std::uint8_t kExtension = 0x80;

bool validSap(std::uint8_t sap) { return sap <= kMaxSap; }

// The DU bytes of a telegram: SAP bytes, then the payload.
std::size_t writeDataUnit(bb::ByteWriter& w, const Telegram& t)
{
    if (t.hasDsap)
        w.u8(t.dsap);
    if (t.hasSsap)
        w.u8(t.ssap);
    w.bytes(t.payload());
    return t.dataUnitSize();
}

ParseResult bad(const char* reason)
{
    ParseResult r;
    r.status = ParseStatus::Bad;
    r.reason = reason;
    return r;
}

// DA SA FC DU from a checked frame; fills addresses, SAPs and payload.
ParseResult readBody(bb::ByteSpan fields, Kind kind, std::size_t size)
{
    ParseResult r;
    Telegram& t = r.telegram;
    t.kind = kind;
    bb::ByteReader rd(fields);
    const std::uint8_t da = rd.u8();
    const std::uint8_t sa = rd.u8();
    t.fc = rd.u8();
    t.da = da & 0x7F;
    t.sa = sa & 0x7F;
    t.hasDsap = (da & kExtension) != 0;
    t.hasSsap = (sa & kExtension) != 0;
    if (t.hasDsap) {
        t.dsap = rd.u8();
        if (!rd.ok() || !validSap(t.dsap))
            return bad("address extension not supported");
    }
    if (t.hasSsap) {
        t.ssap = rd.u8();
        if (!rd.ok() || !validSap(t.ssap))
            return bad("address extension not supported");
    }
    const bb::ByteSpan rest = rd.rest();
    if (!rd.ok())
        return bad("address extension beyond the data unit");
    if (!t.setPayload(rest))
        return bad("data unit too long");
    r.status = ParseStatus::Ok;
    r.size = size;
    return r;
}

// Checks FCS and ED of a frame whose checked fields are bytes [from, from + n).
ParseResult finish(bb::ByteSpan bytes, std::size_t from, std::size_t n, Kind kind)
{
    const std::size_t total = from + n + 2;
    if (bytes.size() < total)
        return ParseResult{};
    const bb::ByteSpan fields = bytes.subspan(from, n);
    if (Checksum(fields) != bytes[from + n])
        return bad("frame check sequence wrong");
    if (bytes[from + n + 1] != kEd)
        return bad("end delimiter missing");
    return readBody(fields, kind, total);
}

}  // namespace

bool Telegram::setPayload(bb::ByteSpan bytes)
{
    if (bytes.size() > kMaxDataUnit)
        return false;
    std::copy(bytes.begin(), bytes.end(), data.begin());
    length = std::uint8_t(bytes.size());
    return true;
}

Telegram MakeTelegram(std::uint8_t da, std::uint8_t sa, std::uint8_t fc, bb::ByteSpan payload)
{
    Telegram t;
    t.da = da;
    t.sa = sa;
    t.fc = fc;
    t.kind = payload.empty() ? Kind::Sd1 : Kind::Sd2;
    if (!t.setPayload(payload))
        t.da = 0xFF;  // more than a DU holds: an address no telegram has, so Encode refuses it
    return t;
}

Telegram MakeSapTelegram(std::uint8_t da, std::uint8_t sa, std::uint8_t fc, std::uint8_t dsap,
                         std::uint8_t ssap, bb::ByteSpan payload)
{
    Telegram t = MakeTelegram(da, sa, fc, payload);
    t.kind = Kind::Sd2;
    t.hasDsap = true;
    t.hasSsap = true;
    t.dsap = dsap;
    t.ssap = ssap;
    return t;
}

Telegram MakeShortAck()
{
    Telegram t;
    t.kind = Kind::ShortAck;
    return t;
}

Telegram MakeFdlStatusRequest(std::uint8_t da, std::uint8_t sa)
{
    return MakeTelegram(da, sa, fc::kRequest | fc::kFdlStatus);
}

Telegram MakeToken(std::uint8_t da, std::uint8_t sa)
{
    Telegram t;
    t.kind = Kind::Sd4;
    t.da = da;
    t.sa = sa;
    return t;
}

std::uint8_t Checksum(bb::ByteSpan fields)
{
    std::uint8_t sum = 0;
    for (std::uint8_t b : fields)
        sum = std::uint8_t(sum + b);
    return sum;
}

Frame Encode(const Telegram& t)
{
    Frame f;
    if (t.kind == Kind::ShortAck) {
        f.bytes[0] = kSc;
        f.size = 1;
        return f;
    }
    if (t.da > kMaxAddress || t.sa > kMaxAddress)
        return f;
    if (t.kind == Kind::Sd4) {
        f.bytes = {kSd4, t.da, t.sa};
        f.size = 3;
        return f;
    }
    if ((t.hasDsap && !validSap(t.dsap)) || (t.hasSsap && !validSap(t.ssap)) || t.length > kMaxDataUnit)
        return f;
    const std::size_t du = t.dataUnitSize();
    std::size_t head = 0;
    switch (t.kind) {
    case Kind::Sd1:
        if (du != 0)
            return f;
        f.bytes[0] = kSd1;
        head = 1;
        break;
    case Kind::Sd3:
        if (du != kSd3DataUnit)
            return f;
        f.bytes[0] = kSd3;
        head = 1;
        break;
    case Kind::Sd2:
        if (du == 0 || du > kMaxDataUnit)
            return f;
        f.bytes[0] = kSd2;
        f.bytes[1] = f.bytes[2] = std::uint8_t(3 + du);
        f.bytes[3] = kSd2;
        head = 4;
        break;
    default:
        return f;
    }
    bb::ByteWriter w(std::span(f.bytes).subspan(head));
    w.u8(std::uint8_t(t.da | (t.hasDsap ? kExtension : 0)));
    w.u8(std::uint8_t(t.sa | (t.hasSsap ? kExtension : 0)));
    w.u8(t.fc);
    writeDataUnit(w, t);
    const std::size_t n = w.size();
    w.u8(Checksum(bb::ByteSpan(f.bytes.data() + head, n)));
    w.u8(kEd);
    if (!w.ok())
        return Frame{};
    f.size = head + w.size();
    return f;
}

ParseResult Parse(bb::ByteSpan bytes)
{
    if (bytes.empty())
        return ParseResult{};
    switch (bytes[0]) {
    case kSc: {
        ParseResult r;
        r.status = ParseStatus::Ok;
        r.size = 1;
        r.telegram.kind = Kind::ShortAck;
        return r;
    }
    case kSd4: {
        if (bytes.size() < 3)
            return ParseResult{};
        if (bytes[1] > kMaxAddress || bytes[2] > kMaxAddress)
            return bad("token address out of range");
        ParseResult r;
        r.status = ParseStatus::Ok;
        r.size = 3;
        r.telegram = MakeToken(bytes[1], bytes[2]);
        return r;
    }
    case kSd1:
        return finish(bytes, 1, 3, Kind::Sd1);
    case kSd3:
        return finish(bytes, 1, 3 + kSd3DataUnit, Kind::Sd3);
    case kSd2: {
        if (bytes.size() < 4)
            return ParseResult{};
        const std::uint8_t le = bytes[1];
        if (le != bytes[2])
            return bad("length and repeated length differ");
        if (le < 4 || le > 3 + kMaxDataUnit)
            return bad("length out of range");
        if (bytes[3] != kSd2)
            return bad("second start delimiter missing");
        return finish(bytes, 4, le, Kind::Sd2);
    }
    default:
        return bad("no start delimiter");
    }
}

}  // namespace tolvik::fdl
