// The records the tool exchanges with the DP driver, byte for byte: TDPSlave (1312
// bytes), TDPAsyncResult (1324), TDPERequest (284) and TDPEResult (276). Each is a
// plain struct with an encode into its exact byte form and a decode from it, both
// through the byte writer and reader; nothing is ever cast to a packed struct.
//
// Counts travel beside their fields (configuration bytes, outputs, inputs, extended
// diagnosis, user parameters). A count is only ever used through the accessors here,
// which bound it by its field, so no count a slave or a file sends reads or writes
// beyond a field. Little-endian throughout, except Ident_Number (high byte first).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "common/core/bytes.h"

namespace tolvik {

struct TDPSlave {
    static constexpr std::size_t kSize = 1312;
    static constexpr std::size_t kUserPrmField = 248;
    static constexpr std::size_t kDataField = 256;  // configuration, outputs, inputs, ext. diagnosis
    static constexpr std::size_t kStdDiagSize = 6;

    std::uint8_t acyclicFlag = 0;     // 1: the driver sets up an acyclic channel of its own
    std::uint8_t acyclicParam1 = 0;
    std::uint8_t acyclicParam2 = 0;
    std::uint32_t acyclicParam3 = 0;
    // Set_Prm octets 1 to 7.
    std::uint8_t stationStatus = 0;
    std::uint8_t wdFact1 = 0;
    std::uint8_t wdFact2 = 0;
    std::uint8_t minTsdr = 0;
    std::uint16_t identNumber = 0;
    std::uint8_t groupIdent = 0;
    std::uint8_t userPrmCount = 0;
    std::array<std::uint8_t, kUserPrmField> userPrm{};
    // 0 lets the driver read the slave's own configuration.
    std::uint8_t cfgCount = 0;
    std::array<std::uint8_t, kDataField> cfg{};
    std::uint8_t outputLength = 0;
    std::array<std::uint8_t, kDataField> outputs{};
    std::uint8_t inputLength = 0;
    std::array<std::uint8_t, kDataField> inputs{};
    std::array<std::uint8_t, kStdDiagSize> diag{};
    std::uint8_t extDiagCount = 0;
    std::array<std::uint8_t, kDataField> extDiag{};
    std::uint32_t slaveAnswers = 0;
    std::uint32_t dataExchange = 0;
    std::uint8_t newDiag = 0;

    // The valid part of each field: its count, bounded by the field.
    bb::ByteSpan userPrmBytes() const;
    bb::ByteSpan configuration() const;
    bb::ByteSpan outputBytes() const;
    bb::ByteSpan inputBytes() const;
    bb::ByteSpan extDiagBytes() const;

    // Fill a field and its count; false (and nothing changed) when the bytes do not fit.
    bool setConfiguration(bb::ByteSpan bytes);
    bool setOutputs(bb::ByteSpan bytes);
    bool setInputs(bb::ByteSpan bytes);
    bool setExtDiag(bb::ByteSpan bytes);
    bool setUserPrm(bb::ByteSpan bytes);
};

struct TDPAsyncResult {
    static constexpr std::size_t kSize = 1324;
    static constexpr std::uint32_t kJobOpen = 0;
    static constexpr std::uint32_t kJobClose = 1;

    std::uint32_t jobType = 0;
    std::uint32_t jobId = 0;
    std::uint32_t result = 0;
    std::array<std::uint8_t, TDPSlave::kSize> jobData{};  // for an open: the TDPSlave record
};

struct TDPERequest {
    static constexpr std::size_t kSize = 284;
    static constexpr std::size_t kParamSize = kSize - 8;
    static constexpr std::size_t kTransportDataOffset = 11;  // from the record's start
    static constexpr std::size_t kTransportDataField = kSize - kTransportDataOffset;  // 273

    std::uint32_t reference = 0;
    std::uint32_t service = 0;
    std::array<std::uint8_t, kParamSize> params{};  // the service's fields, record offset 8 on
};

struct TDPEResult {
    static constexpr std::size_t kSize = 276;
    static constexpr std::size_t kBodySize = kSize - 8;
    static constexpr std::size_t kDataField = kBodySize - 1;  // 267 bytes from record offset 9

    std::uint32_t type = 0;
    std::uint32_t reference = 0;
    std::array<std::uint8_t, kBodySize> body{};  // record offset 8 on

    std::uint8_t first() const { return body[0]; }
    // The 32-bit integer at record offset 12 (it shares bytes with the data).
    std::uint32_t integerField() const;
    void setIntegerField(std::uint32_t v);
    // The data that follows a length in the first byte, bounded by the field.
    bb::ByteSpan lengthData() const;
};

using TDPSlaveBytes = std::array<std::uint8_t, TDPSlave::kSize>;
using TDPAsyncResultBytes = std::array<std::uint8_t, TDPAsyncResult::kSize>;
using TDPERequestBytes = std::array<std::uint8_t, TDPERequest::kSize>;
using TDPEResultBytes = std::array<std::uint8_t, TDPEResult::kSize>;

TDPSlaveBytes Encode(const TDPSlave& r);
TDPAsyncResultBytes Encode(const TDPAsyncResult& r);
TDPERequestBytes Encode(const TDPERequest& r);
TDPEResultBytes Encode(const TDPEResult& r);

// Each takes exactly its record's size; anything else is no record.
std::optional<TDPSlave> DecodeTDPSlave(bb::ByteSpan bytes);
std::optional<TDPAsyncResult> DecodeTDPAsyncResult(bb::ByteSpan bytes);
std::optional<TDPERequest> DecodeTDPERequest(bb::ByteSpan bytes);
std::optional<TDPEResult> DecodeTDPEResult(bb::ByteSpan bytes);

}  // namespace tolvik
