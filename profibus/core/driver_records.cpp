#include "profibus/core/driver_records.h"

#include <algorithm>

#include "common/core/byte_io.h"

namespace tolvik {

namespace {

template <std::size_t N>
bb::ByteSpan counted(const std::array<std::uint8_t, N>& field, std::size_t count)
{
    return bb::ByteSpan(field.data(), std::min(count, N));
}

// A count field is one byte: a field larger than 255 still takes at most 255.
template <std::size_t N>
bool fill(std::array<std::uint8_t, N>& field, std::uint8_t& count, bb::ByteSpan bytes)
{
    if (bytes.size() > N || bytes.size() > 0xFF)
        return false;
    std::copy(bytes.begin(), bytes.end(), field.begin());
    count = std::uint8_t(bytes.size());
    return true;
}

template <std::size_t N>
void readInto(bb::ByteReader& r, std::array<std::uint8_t, N>& field)
{
    const bb::ByteSpan s = r.take(N);
    std::copy(s.begin(), s.end(), field.begin());
}

void writeSlave(bb::ByteWriter& w, const TDPSlave& s)
{
    w.u8(s.acyclicFlag);
    w.u8(s.acyclicParam1);
    w.u8(s.acyclicParam2);
    w.zeros(1);
    w.u32le(s.acyclicParam3);
    w.u8(s.stationStatus);
    w.u8(s.wdFact1);
    w.u8(s.wdFact2);
    w.u8(s.minTsdr);
    w.u16be(s.identNumber);
    w.u8(s.groupIdent);
    w.u8(s.userPrmCount);
    w.bytes(s.userPrm);
    w.u8(s.cfgCount);
    w.bytes(s.cfg);
    w.u8(s.outputLength);
    w.bytes(s.outputs);
    w.u8(s.inputLength);
    w.bytes(s.inputs);
    w.bytes(s.diag);
    w.u8(s.extDiagCount);
    w.bytes(s.extDiag);
    w.zeros(2);
    w.u32le(s.slaveAnswers);
    w.u32le(s.dataExchange);
    w.u8(s.newDiag);
    w.zeros(3);
}

TDPSlave readSlave(bb::ByteReader& r)
{
    TDPSlave s;
    s.acyclicFlag = r.u8();
    s.acyclicParam1 = r.u8();
    s.acyclicParam2 = r.u8();
    r.skip(1);
    s.acyclicParam3 = r.u32le();
    s.stationStatus = r.u8();
    s.wdFact1 = r.u8();
    s.wdFact2 = r.u8();
    s.minTsdr = r.u8();
    s.identNumber = r.u16be();
    s.groupIdent = r.u8();
    s.userPrmCount = r.u8();
    readInto(r, s.userPrm);
    s.cfgCount = r.u8();
    readInto(r, s.cfg);
    s.outputLength = r.u8();
    readInto(r, s.outputs);
    s.inputLength = r.u8();
    readInto(r, s.inputs);
    readInto(r, s.diag);
    s.extDiagCount = r.u8();
    readInto(r, s.extDiag);
    r.skip(2);
    s.slaveAnswers = r.u32le();
    s.dataExchange = r.u32le();
    s.newDiag = r.u8();
    r.skip(3);
    return s;
}

}  // namespace

bb::ByteSpan TDPSlave::userPrmBytes() const { return counted(userPrm, userPrmCount); }
bb::ByteSpan TDPSlave::configuration() const { return counted(cfg, cfgCount); }
bb::ByteSpan TDPSlave::outputBytes() const { return counted(outputs, outputLength); }
bb::ByteSpan TDPSlave::inputBytes() const { return counted(inputs, inputLength); }
bb::ByteSpan TDPSlave::extDiagBytes() const { return counted(extDiag, extDiagCount); }

bool TDPSlave::setConfiguration(bb::ByteSpan bytes) { return fill(cfg, cfgCount, bytes); }
bool TDPSlave::setOutputs(bb::ByteSpan bytes) { return fill(outputs, outputLength, bytes); }
bool TDPSlave::setInputs(bb::ByteSpan bytes) { return fill(inputs, inputLength, bytes); }
bool TDPSlave::setExtDiag(bb::ByteSpan bytes) { return fill(extDiag, extDiagCount, bytes); }
bool TDPSlave::setUserPrm(bb::ByteSpan bytes) { return fill(userPrm, userPrmCount, bytes); }

std::uint32_t TDPEResult::integerField() const
{
    bb::ByteReader r(body, 4);
    return r.u32le();
}

void TDPEResult::setIntegerField(std::uint32_t v)
{
    bb::ByteWriter w{std::span<std::uint8_t>(body).subspan(4, 4)};
    w.u32le(v);
}

bb::ByteSpan TDPEResult::lengthData() const
{
    return bb::ByteSpan(body.data() + 1, std::min<std::size_t>(body[0], kDataField));
}

TDPSlaveBytes Encode(const TDPSlave& r)
{
    TDPSlaveBytes out{};
    bb::ByteWriter w(out);
    writeSlave(w, r);
    return out;
}

TDPAsyncResultBytes Encode(const TDPAsyncResult& r)
{
    TDPAsyncResultBytes out{};
    bb::ByteWriter w(out);
    w.u32le(r.jobType);
    w.u32le(r.jobId);
    w.u32le(r.result);
    w.bytes(r.jobData);
    return out;
}

TDPERequestBytes Encode(const TDPERequest& r)
{
    TDPERequestBytes out{};
    bb::ByteWriter w(out);
    w.u32le(r.reference);
    w.u32le(r.service);
    w.bytes(r.params);
    return out;
}

TDPEResultBytes Encode(const TDPEResult& r)
{
    TDPEResultBytes out{};
    bb::ByteWriter w(out);
    w.u32le(r.type);
    w.u32le(r.reference);
    w.bytes(r.body);
    return out;
}

std::optional<TDPSlave> DecodeTDPSlave(bb::ByteSpan bytes)
{
    if (bytes.size() != TDPSlave::kSize)
        return std::nullopt;
    bb::ByteReader r(bytes);
    TDPSlave s = readSlave(r);
    if (!r.ok())
        return std::nullopt;
    return s;
}

std::optional<TDPAsyncResult> DecodeTDPAsyncResult(bb::ByteSpan bytes)
{
    if (bytes.size() != TDPAsyncResult::kSize)
        return std::nullopt;
    bb::ByteReader r(bytes);
    TDPAsyncResult a;
    a.jobType = r.u32le();
    a.jobId = r.u32le();
    a.result = r.u32le();
    readInto(r, a.jobData);
    if (!r.ok())
        return std::nullopt;
    return a;
}

std::optional<TDPERequest> DecodeTDPERequest(bb::ByteSpan bytes)
{
    if (bytes.size() != TDPERequest::kSize)
        return std::nullopt;
    bb::ByteReader r(bytes);
    TDPERequest q;
    q.reference = r.u32le();
    q.service = r.u32le();
    readInto(r, q.params);
    if (!r.ok())
        return std::nullopt;
    return q;
}

std::optional<TDPEResult> DecodeTDPEResult(bb::ByteSpan bytes)
{
    if (bytes.size() != TDPEResult::kSize)
        return std::nullopt;
    bb::ByteReader r(bytes);
    TDPEResult q;
    q.type = r.u32le();
    q.reference = r.u32le();
    readInto(r, q.body);
    if (!r.ok())
        return std::nullopt;
    return q;
}

}  // namespace tolvik
