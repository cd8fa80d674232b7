// The DPV1 services in the driver's records: how the tool fills a TDPERequest for
// Initiate, Read, Data transport and Abort, how the driver reads one, how the driver
// fills a TDPEResult, and the state-window lines the tool writes for each result.
//
// Slot and index are checked against their one-byte fields and the lengths against
// the 240 data bytes of a DPV1 PDU before a request is built: a value that does not
// fit is refused, never cut to its low bits. Lengths read from a result are bounded
// by the record's fields.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/core/bytes.h"
#include "profibus/core/dpv1_pdu.h"
#include "profibus/core/driver_records.h"

namespace tolvik {

enum DpeService : std::uint32_t { kDpeInitiate = 2, kDpeAbort = 3, kDpeRead = 4, kDpeTransport = 6 };
enum DpeResultType : std::uint32_t {
    kDpeInitiatePos = 0, kDpeInitiateNeg = 1, kDpeReadPos = 2, kDpeReadNeg = 3,
    kDpeWritePos = 4, kDpeWriteNeg = 5, kDpeTransportPos = 6, kDpeTransportNeg = 7,
    kDpeReset = 8, kDpeAbortInd = 9, kDpeClosedInd = 10, kDpeRejectInd = 11, kDpeFaultInd = 12,
};

// ---- the tool's side -------------------------------------------------------

enum class DpeCheck { Ok, BadSlot, BadIndex, BadLength, TooMuchData };
// Why a request was refused, for the state window.
std::string DpeCheckText(DpeCheck c);

inline constexpr std::uint32_t kDpeSendTimeout = 500;  // 10 ms units

TDPERequest MakeInitiateRequest(std::uint32_t reference, std::uint32_t slaveAddress);
TDPERequest MakeAbortRequest(std::uint32_t reference);
// Slot and index 0..255, length 0..240; `out` is only written for Ok.
DpeCheck MakeReadRequest(std::uint32_t reference, long long slot, long long index, long long length,
                         TDPERequest& out);
// Slot and index 0..255, at most 240 data bytes.
DpeCheck MakeTransportRequest(std::uint32_t reference, long long slot, long long index, bb::ByteSpan data,
                              TDPERequest& out);

// The state-window lines of one result, ending with the empty line. The tool sets
// its closed flag on kDpeClosedInd and puts DpeReadDataLine() into "DPV1-In" on a
// positive read.
std::vector<std::string> DpeResultLines(const TDPEResult& r);
std::string DpeReadDataLine(const TDPEResult& r);

// ---- the driver's side -----------------------------------------------------

struct DpeRequestFields {
    std::uint32_t slaveAddress = 0;  // Initiate
    dpv1::InitiateFields initiate;   // Initiate
    std::uint8_t slot = 0;
    std::uint8_t index = 0;
    std::uint8_t length = 0;         // Read: bytes wanted; Transport: data bytes
    bb::ByteSpan data;               // Transport: bounded by the record's field
};
// Views into `r`: keep the request alive while using `data`.
DpeRequestFields ReadDpeRequest(const TDPERequest& r);

TDPEResult DpeInitiateConfirm(std::uint32_t reference, const dpv1::InitiateFields& f);
TDPEResult DpeNegative(std::uint32_t type, std::uint32_t reference, std::uint8_t decode, std::uint8_t code1,
                       std::uint8_t code2);
TDPEResult DpeDataConfirm(std::uint32_t type, std::uint32_t reference, bb::ByteSpan data);
TDPEResult DpeAbortIndication(std::uint32_t reference, bool local, std::uint8_t subnet, std::uint8_t reason,
                              std::uint32_t detail);
TDPEResult DpeIndication(std::uint32_t type, std::uint32_t reference);

}  // namespace tolvik
