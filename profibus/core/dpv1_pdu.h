// DPV1 acyclic PDUs on the wire (IEC 61158 type 3, MSAC_C1 and MSAC_C2): the first
// byte is the function number, an error answer has bit 7 of it set and carries
// Error_Decode, Error_Code_1 and Error_Code_2.
//
//   Read        5E slot index length              answer 5E slot index length data
//   Write       5F slot index length data         answer 5F slot index length
//   Transport   51 slot index length data         answer 51 slot index length data
//   Initiate    57 00 00 00 timeout(2) features(2) profile features(2) profile ident(2)
//               S_Type S_Len D_Type D_Len S_Addr D_Addr
//               answer 57 max_len features(2) profile features(2) profile ident(2) addr...
//   Abort       58 subnet reason
//   Idle        48 (keeps a class 2 connection alive)
//
// At most 240 data bytes travel in one PDU. The readers here take the bytes of a
// telegram's payload and never trust a length byte beyond what arrived.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/core/bytes.h"

namespace tolvik::dpv1 {

inline constexpr std::uint8_t kFnDataTransport = 0x51;
inline constexpr std::uint8_t kFnInitiate = 0x57;
inline constexpr std::uint8_t kFnAbort = 0x58;
inline constexpr std::uint8_t kFnRead = 0x5E;
inline constexpr std::uint8_t kFnWrite = 0x5F;
inline constexpr std::uint8_t kFnIdle = 0x48;
inline constexpr std::uint8_t kErrorBit = 0x80;

inline constexpr std::size_t kMaxData = 240;
inline constexpr std::size_t kMaxPdu = 4 + kMaxData;

inline constexpr std::uint8_t kErrorDecodeDpv1 = 0x80;
// Error_Code_1: class in the high nibble (A application, B access, C resource).
namespace err {
inline constexpr std::uint8_t kReadError = 0xA0;
inline constexpr std::uint8_t kWriteError = 0xA1;
inline constexpr std::uint8_t kInvalidIndex = 0xB0;
inline constexpr std::uint8_t kWriteLengthError = 0xB1;
inline constexpr std::uint8_t kInvalidSlot = 0xB2;
inline constexpr std::uint8_t kStateConflict = 0xB5;
inline constexpr std::uint8_t kAccessDenied = 0xB6;
inline constexpr std::uint8_t kInvalidRange = 0xB7;
inline constexpr std::uint8_t kInvalidParameter = 0xB8;
inline constexpr std::uint8_t kResourceUnavailable = 0xC3;
}  // namespace err

// Initiate request and answer fields.
struct InitiateFields {
    std::uint16_t sendTimeout = 0;  // 10 ms units (request only)
    std::uint8_t maxLenDataUnit = 0;  // answer only
    std::uint8_t features1 = 0;
    std::uint8_t features2 = 0;
    std::uint8_t profileFeatures1 = 0;
    std::uint8_t profileFeatures2 = 0;
    std::uint16_t profileIdent = 0;
    std::uint8_t sType = 0;
    std::uint8_t dType = 0;
    std::uint8_t sLen = 0;
    std::uint8_t dLen = 0;
    std::array<std::uint8_t, 16> sAddr{};
    std::array<std::uint8_t, 16> dAddr{};
};

struct Pdu {
    std::array<std::uint8_t, kMaxPdu> bytes{};
    std::size_t size = 0;  // 0: could not be built
    bb::ByteSpan span() const { return bb::ByteSpan(bytes.data(), size); }
};

Pdu ReadRequest(std::uint8_t slot, std::uint8_t index, std::uint8_t length);
Pdu WriteRequest(std::uint8_t slot, std::uint8_t index, bb::ByteSpan data);
Pdu TransportRequest(std::uint8_t slot, std::uint8_t index, bb::ByteSpan data);
Pdu InitiateRequest(const InitiateFields& f);
Pdu AbortRequest(std::uint8_t subnet, std::uint8_t reason);
Pdu IdleRequest();
// Answers (the slave's side).
Pdu DataAnswer(std::uint8_t function, std::uint8_t slot, std::uint8_t index, bb::ByteSpan data);
Pdu WriteAnswer(std::uint8_t slot, std::uint8_t index, std::uint8_t length);
Pdu InitiateAnswer(const InitiateFields& f);
Pdu ErrorAnswer(std::uint8_t function, std::uint8_t decode, std::uint8_t code1, std::uint8_t code2);

// One PDU read: a request (at a slave) or an answer (at a master).
struct Message {
    enum class Kind { Read, Write, Transport, Initiate, Abort, Idle, Error, Malformed };
    Kind kind = Kind::Malformed;
    std::uint8_t function = 0;  // without the error bit
    std::uint8_t slot = 0;
    std::uint8_t index = 0;
    std::uint8_t length = 0;  // the length byte as sent (a read request's wish)
    std::uint8_t dataLength = 0;  // data bytes that arrived (at most kMaxData)
    std::array<std::uint8_t, kMaxData> data{};
    InitiateFields initiate;
    std::uint8_t errorDecode = 0, errorCode1 = 0, errorCode2 = 0;
    std::uint8_t subnet = 0, reason = 0;  // Abort

    bb::ByteSpan dataBytes() const { return bb::ByteSpan(data.data(), dataLength); }
};

// `answer` decides how Read, Write and Initiate read (requests and answers differ).
// A length byte that does not match the data that arrived, more than 240 data bytes,
// or an unknown function read as Malformed.
Message ParseMessage(bb::ByteSpan pdu, bool answer);

}  // namespace tolvik::dpv1
