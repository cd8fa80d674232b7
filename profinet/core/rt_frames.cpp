// RT output frames, input data and RTA alarm frames.
#include "profinet/core/rt_frames.h"

#include <algorithm>
#include <array>

namespace holvast {

void BuildOutputFrame(FrameBuffer& f, const Mac& device, const Mac& own, std::uint16_t frameId, bb::ByteSpan data,
                      std::uint16_t cycleCounter)
{
    const std::size_t n = std::min(data.size(), kMaxDataLength);
    bb::ByteWriter w = StartFrame(f, device, own, frameId);
    w.u8(kIoxsGood);  // IOCS of slot 0
    w.u8(kIoxsGood);  // IOCS of slot 1
    w.bytes(data.first(n));
    w.u8(kIoxsGood);  // IOPS of slot 2
    if (n < 38)
        w.zeros(37 - n);  // the data part is at least 40 bytes
    w.u16be(cycleCounter);
    w.u8(kDataStatusRun);
    w.u8(0x00);
    FinishFrame(f, w);
}

void BuildOutputFrame(FrameBuffer& f, const Mac& device, const Mac& own, std::uint16_t frameId,
                      const ArLayout& layout, bb::ByteSpan outputs, std::uint16_t cycleCounter)
{
    bb::ByteWriter w = StartFrame(f, device, own, frameId);
    std::array<std::uint8_t, 1440> part{};
    std::size_t taken = 0;
    for (const ArSubmodule& s : layout.submodules) {
        if (s.inInputCr())
            std::fill_n(part.begin() + s.outputIocsOffset, s.iocsLength, kIoxsGood);
        if (s.inOutputCr()) {
            const std::size_t n = std::min<std::size_t>(s.outputLength, outputs.size() - std::min(taken, outputs.size()));
            std::copy_n(outputs.begin() + std::ptrdiff_t(taken), n, part.begin() + s.outputDataOffset);
            taken += s.outputLength;
            std::fill_n(part.begin() + s.outputDataOffset + s.outputLength, s.iopsLength, kIoxsGood);
        }
    }
    w.bytes(std::span<const std::uint8_t>(part.data(), layout.outputCrDataLength()));
    w.u16be(cycleCounter);
    w.u8(kDataStatusRun);
    w.u8(0x00);
    FinishFrame(f, w);
}

bool ReadInputData(bb::ByteSpan payload, const ArLayout& layout, std::span<std::uint8_t> inputs)
{
    if (payload.size() < layout.inputCrLength || inputs.size() < layout.inputLength)
        return false;
    std::size_t at = 0;
    for (const ArSubmodule& s : layout.submodules)
        if (s.inputLength > 0) {
            std::copy_n(payload.begin() + s.inputDataOffset, s.inputLength, inputs.begin() + std::ptrdiff_t(at));
            at += s.inputLength;
        }
    return true;
}

std::optional<bb::ByteSpan> ReadInputData(bb::ByteSpan payload, std::size_t inputLength)
{
    if (payload.size() < 1 + inputLength)
        return std::nullopt;
    return payload.subspan(1, inputLength);
}

std::optional<RtaHeader> ReadRtaHeader(bb::ByteSpan payload)
{
    bb::ByteReader r(payload);
    RtaHeader h;
    h.dstEndpoint = r.u16be();
    h.srcEndpoint = r.u16be();
    h.pduType = r.u8();
    h.addFlags = r.u8();
    h.sendSeq = r.u16be();
    h.ackSeq = r.u16be();
    if (!r.ok())
        return std::nullopt;
    // VarPartLen may be missing in a frame cut short: then there is no var part.
    h.varPartLength = r.u16be();
    if (r.ok())
        h.varPart = r.take(std::min<std::size_t>(h.varPartLength, r.remaining()));
    return h;
}

std::optional<AlarmNotification> ReadAlarmNotification(bb::ByteSpan varPart)
{
    bb::ByteReader r(varPart);
    AlarmNotification a;
    a.blockType = r.u16be();
    r.skip(2);  // length
    r.skip(2);  // version
    a.alarmType = r.u16be();
    a.api = r.u32be();
    a.slot = r.u16be();
    a.subslot = r.u16be();
    a.moduleIdent = r.u32be();
    a.submoduleIdent = r.u32be();
    a.specifier = r.u16be();
    if (!r.ok() || (a.blockType != 0x0001 && a.blockType != 0x0002))
        return std::nullopt;
    return a;
}

void BuildRtaAck(FrameBuffer& f, const Mac& device, const Mac& own, const RtaHeader& alarm)
{
    bb::ByteWriter w = StartFrame(f, device, own, kFrameIdAlarmLow);
    w.u16be(alarm.srcEndpoint);
    w.u16be(alarm.dstEndpoint);
    w.u8(0x10 | kRtaAck);
    w.u8(0x01);  // window size 1
    w.u16be(alarm.ackSeq);
    w.u16be(alarm.sendSeq);
    w.u16be(0);
    FinishFrame(f, w);
}

void BuildAlarmAck(FrameBuffer& f, const Mac& device, const Mac& own, const AlarmAckParams& p)
{
    bb::ByteWriter w = StartFrame(f, device, own, kFrameIdAlarmLow);
    w.u16be(p.dstEndpoint);
    w.u16be(p.srcEndpoint);
    w.u8(0x10 | kRtaData);
    w.u8(0x11);  // window size 1, TACK: the device acknowledges it
    w.u16be(p.sendSeq);
    w.u16be(p.ackSeq);
    w.u16be(22);  // VarPartLen: the AlarmAck block
    w.u16be(p.alarm.blockType == 0x0001 ? 0x8001 : 0x8002);
    w.u16be(18);
    w.u8(1);
    w.u8(0);
    w.u16be(p.alarm.alarmType);
    w.u32be(p.alarm.api);
    w.u16be(p.alarm.slot);
    w.u16be(p.alarm.subslot);
    w.u16be(p.alarm.specifier);
    w.u32be(0);  // PNIOStatus: acknowledged
    FinishFrame(f, w);
}

}  // namespace holvast
