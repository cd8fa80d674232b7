#include "profibus/core/dpv1_pdu.h"

#include <algorithm>

#include "common/core/byte_io.h"

namespace tolvik::dpv1 {

namespace {

template <typename F>
Pdu build(F&& fill)
{
    Pdu p;
    bb::ByteWriter w(p.bytes);
    fill(w);
    p.size = w.ok() ? w.size() : 0;
    return p;
}

Pdu withData(std::uint8_t fn, std::uint8_t slot, std::uint8_t index, bb::ByteSpan data)
{
    if (data.size() > kMaxData)
        return Pdu{};
    return build([&](bb::ByteWriter& w) {
        w.u8(fn);
        w.u8(slot);
        w.u8(index);
        w.u8(std::uint8_t(data.size()));
        w.bytes(data);
    });
}

void writeAddresses(bb::ByteWriter& w, const InitiateFields& f)
{
    w.u8(f.sType);
    w.u8(f.sLen);
    w.u8(f.dType);
    w.u8(f.dLen);
    w.bytes(bb::ByteSpan(f.sAddr.data(), std::min<std::size_t>(f.sLen, f.sAddr.size())));
    w.bytes(bb::ByteSpan(f.dAddr.data(), std::min<std::size_t>(f.dLen, f.dAddr.size())));
    if (f.sLen > f.sAddr.size() || f.dLen > f.dAddr.size())
        w.zeros(kMaxPdu);  // cannot be carried: fail the build
}

bool readAddresses(bb::ByteReader& r, InitiateFields& f)
{
    f.sType = r.u8();
    f.sLen = r.u8();
    f.dType = r.u8();
    f.dLen = r.u8();
    if (!r.ok() || f.sLen > f.sAddr.size() || f.dLen > f.dAddr.size())
        return false;
    const bb::ByteSpan s = r.take(f.sLen);
    const bb::ByteSpan d = r.take(f.dLen);
    if (!r.ok())
        return false;
    std::copy(s.begin(), s.end(), f.sAddr.begin());
    std::copy(d.begin(), d.end(), f.dAddr.begin());
    return true;
}

Message malformed()
{
    return Message{};
}

}  // namespace

Pdu ReadRequest(std::uint8_t slot, std::uint8_t index, std::uint8_t length)
{
    return build([&](bb::ByteWriter& w) {
        w.u8(kFnRead);
        w.u8(slot);
        w.u8(index);
        w.u8(length);
    });
}

Pdu WriteRequest(std::uint8_t slot, std::uint8_t index, bb::ByteSpan data)
{
    return withData(kFnWrite, slot, index, data);
}

Pdu TransportRequest(std::uint8_t slot, std::uint8_t index, bb::ByteSpan data)
{
    return withData(kFnDataTransport, slot, index, data);
}

Pdu InitiateRequest(const InitiateFields& f)
{
    return build([&](bb::ByteWriter& w) {
        w.u8(kFnInitiate);
        w.zeros(3);
        w.u16be(f.sendTimeout);
        w.u8(f.features1);
        w.u8(f.features2);
        w.u8(f.profileFeatures1);
        w.u8(f.profileFeatures2);
        w.u16be(f.profileIdent);
        writeAddresses(w, f);
    });
}

Pdu AbortRequest(std::uint8_t subnet, std::uint8_t reason)
{
    return build([&](bb::ByteWriter& w) {
        w.u8(kFnAbort);
        w.u8(subnet);
        w.u8(reason);
    });
}

Pdu IdleRequest()
{
    return build([](bb::ByteWriter& w) { w.u8(kFnIdle); });
}

Pdu DataAnswer(std::uint8_t function, std::uint8_t slot, std::uint8_t index, bb::ByteSpan data)
{
    return withData(function, slot, index, data);
}

Pdu WriteAnswer(std::uint8_t slot, std::uint8_t index, std::uint8_t length)
{
    return build([&](bb::ByteWriter& w) {
        w.u8(kFnWrite);
        w.u8(slot);
        w.u8(index);
        w.u8(length);
    });
}

Pdu InitiateAnswer(const InitiateFields& f)
{
    return build([&](bb::ByteWriter& w) {
        w.u8(kFnInitiate);
        w.u8(f.maxLenDataUnit);
        w.u8(f.features1);
        w.u8(f.features2);
        w.u8(f.profileFeatures1);
        w.u8(f.profileFeatures2);
        w.u16be(f.profileIdent);
        writeAddresses(w, f);
    });
}

Pdu ErrorAnswer(std::uint8_t function, std::uint8_t decode, std::uint8_t code1, std::uint8_t code2)
{
    return build([&](bb::ByteWriter& w) {
        w.u8(std::uint8_t(function | kErrorBit));
        w.u8(decode);
        w.u8(code1);
        w.u8(code2);
    });
}

Message ParseMessage(bb::ByteSpan pdu, bool answer)
{
    bb::ByteReader r(pdu);
    Message m;
    const std::uint8_t fn = r.u8();
    if (!r.ok())
        return malformed();
    m.function = fn & std::uint8_t(~kErrorBit);
    if (fn & kErrorBit) {
        m.kind = Message::Kind::Error;
        m.errorDecode = r.u8();
        m.errorCode1 = r.u8();
        m.errorCode2 = r.u8();
        return r.ok() && r.remaining() == 0 ? m : malformed();
    }
    switch (fn) {
    case kFnRead:
    case kFnWrite:
    case kFnDataTransport: {
        m.kind = fn == kFnRead ? Message::Kind::Read
                 : fn == kFnWrite ? Message::Kind::Write : Message::Kind::Transport;
        m.slot = r.u8();
        m.index = r.u8();
        m.length = r.u8();
        if (!r.ok())
            return malformed();
        // A read request and a write answer carry a length but no data.
        const bool lengthOnly = (fn == kFnRead && !answer) || (fn == kFnWrite && answer);
        const bb::ByteSpan data = r.rest();
        if (lengthOnly)
            return data.empty() ? m : malformed();
        if (data.size() != m.length || data.size() > kMaxData)
            return malformed();
        std::copy(data.begin(), data.end(), m.data.begin());
        m.dataLength = std::uint8_t(data.size());
        return m;
    }
    case kFnInitiate: {
        m.kind = Message::Kind::Initiate;
        InitiateFields& f = m.initiate;
        if (answer) {
            f.maxLenDataUnit = r.u8();
        } else {
            r.skip(3);
            f.sendTimeout = r.u16be();
        }
        f.features1 = r.u8();
        f.features2 = r.u8();
        f.profileFeatures1 = r.u8();
        f.profileFeatures2 = r.u8();
        f.profileIdent = r.u16be();
        if (!r.ok() || !readAddresses(r, f) || r.remaining() != 0)
            return malformed();
        return m;
    }
    case kFnAbort:
        m.kind = Message::Kind::Abort;
        m.subnet = r.u8();
        m.reason = r.u8();
        return r.ok() && r.remaining() == 0 ? m : malformed();
    case kFnIdle:
        m.kind = Message::Kind::Idle;
        return r.remaining() == 0 ? m : malformed();
    default:
        return malformed();
    }
}

}  // namespace tolvik::dpv1
