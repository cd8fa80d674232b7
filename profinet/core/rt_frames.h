// Cyclic RT class 1 frames and RTA alarm frames: the output frame for every
// OutputLength (built in place, no allocation), the input data of a received frame,
// the RTA header of an alarm frame, its transport acknowledgement (ACK-RTA-PDU) and
// the application's alarm acknowledgement (a DATA-RTA-PDU with an AlarmAck block),
// without which the device keeps its alarm open.
#pragma once

#include <cstdint>
#include <optional>

#include "profinet/core/ar_layout.h"
#include "profinet/core/pn_frame.h"

namespace holvast {

constexpr std::size_t kMaxDataLength = 512;
constexpr std::uint8_t kIoxsGood = 0x80;
constexpr std::uint8_t kDataStatusRun = 0x35;  // primary, data valid, provider run, no problem

// Data at 18, IOPS after it, zero padding up to 56 for n below 38, the cycle counter,
// DataStatus 0x35 and TransferStatus 0. `data` is the first OutputLength bytes of
// the output image (at most 512).
void BuildOutputFrame(FrameBuffer& f, const Mac& device, const Mac& own, std::uint16_t frameId, bb::ByteSpan data,
                      std::uint16_t cycleCounter);

// The output frame of a GSDML layout: our IOCS (good) for each input-CR submodule,
// each output submodule's slice of `outputs` (the concatenated output image) with
// its IOPS (good), zeros up to the IOCR's DataLength, then as above.
void BuildOutputFrame(FrameBuffer& f, const Mac& device, const Mac& own, std::uint16_t frameId,
                      const ArLayout& layout, bb::ByteSpan outputs, std::uint16_t cycleCounter);

// Each input submodule's data of an input frame (the data part after the FrameID),
// concatenated into `inputs` (layout.inputLength bytes); false when the frame is
// too short for them.
bool ReadInputData(bb::ByteSpan payload, const ArLayout& layout, std::span<std::uint8_t> inputs);

// Bytes 1 to inputLength of an input frame's data part (after the FrameID); empty
// when fewer arrived.
std::optional<bb::ByteSpan> ReadInputData(bb::ByteSpan payload, std::size_t inputLength);

constexpr std::uint8_t kRtaData = 1;
constexpr std::uint8_t kRtaNack = 2;
constexpr std::uint8_t kRtaAck = 3;
constexpr std::uint8_t kRtaError = 4;

struct RtaHeader {
    std::uint16_t dstEndpoint = 0;
    std::uint16_t srcEndpoint = 0;
    std::uint8_t pduType = 0;  // type in the low nibble, version in the high one
    std::uint8_t addFlags = 0;
    std::uint16_t sendSeq = 0;
    std::uint16_t ackSeq = 0;
    std::uint16_t varPartLength = 0;
    bb::ByteSpan varPart;  // VarPartLen bytes, no more than arrived
    std::uint8_t type() const { return pduType & 0x0F; }
};
std::optional<RtaHeader> ReadRtaHeader(bb::ByteSpan payload);

// The fixed part of an AlarmNotification block.
struct AlarmNotification {
    std::uint16_t blockType = 0;
    std::uint16_t alarmType = 0;
    std::uint32_t api = 0;
    std::uint16_t slot = 0;
    std::uint16_t subslot = 0;
    std::uint32_t moduleIdent = 0;
    std::uint32_t submoduleIdent = 0;
    std::uint16_t specifier = 0;
};
std::optional<AlarmNotification> ReadAlarmNotification(bb::ByteSpan varPart);

// The 60-byte transport acknowledgement of a received DATA-RTA-PDU: endpoints
// swapped, SendSeqNum = the alarm's AckSeqNum, AckSeqNum = the alarm's SendSeqNum.
void BuildRtaAck(FrameBuffer& f, const Mac& device, const Mac& own, const RtaHeader& alarm);

// The application's AlarmAck (block 0x8002 for a low priority alarm) with PNIOStatus
// 0, sent as DATA-RTA-PDU with TACK set.
struct AlarmAckParams {
    std::uint16_t dstEndpoint = 0;
    std::uint16_t srcEndpoint = 0;
    std::uint16_t sendSeq = 0;
    std::uint16_t ackSeq = 0;
    AlarmNotification alarm;
};
void BuildAlarmAck(FrameBuffer& f, const Mac& device, const Mac& own, const AlarmAckParams& p);

// RTA sequence numbers count 0..0x7FFF; 0xFFFF is the value before the first.
constexpr std::uint16_t NextRtaSeq(std::uint16_t n)
{
    return std::uint16_t((n + 1) & 0x7FFF);
}

}  // namespace holvast
