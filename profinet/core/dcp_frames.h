// DCP (Discovery and basic Configuration Protocol) frames as Holvast sends and reads
// them: the six requests byte for byte, the DCP header, the block walk, the parse of
// an Identify response into an IdentifyRecord or a device-table row, and the result
// of a Set response.
//
// Everything read is bounded twice: by DCPDataLength and by what arrived. A name
// longer than its field keeps what fits and says so (nameCut); blocks announced
// beyond the data end the walk and say so (blocksCut). Nothing is written beyond a
// store.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "profinet/core/pn_frame.h"

namespace holvast {

constexpr std::uint8_t kDcpServiceGet = 3;
constexpr std::uint8_t kDcpServiceSet = 4;
constexpr std::uint8_t kDcpServiceIdentify = 5;
constexpr std::uint8_t kDcpTypeRequest = 0;
constexpr std::uint8_t kDcpTypeSuccess = 1;
constexpr std::size_t kDcpHeaderSize = 10;  // ServiceID to DCPDataLength
constexpr std::size_t kMaxStationName = 240;
constexpr std::size_t kStoredResponseSize = 1604;

// ---- requests ----------------------------------------------------------------
// Each builds a whole frame (own MAC included, zero padded to 60 bytes). A name is
// the text's 8-bit characters; one longer than 240 is not a station name: false.
void BuildDcpIdentifyAll(FrameBuffer& f, const Mac& own, std::uint32_t xid);
bool BuildDcpIdentifyByName(FrameBuffer& f, const Mac& own, std::uint32_t xid, std::string_view name);
bool BuildDcpSetName(FrameBuffer& f, const Mac& own, const Mac& device, std::uint32_t xid, std::string_view name);
void BuildDcpSetIp(FrameBuffer& f, const Mac& own, const Mac& device, std::uint32_t xid, std::uint32_t ip,
                   std::uint32_t mask, std::uint32_t gateway);
void BuildDcpSignal(FrameBuffer& f, const Mac& own, const Mac& device, std::uint32_t xid);
void BuildDcpFactoryReset(FrameBuffer& f, const Mac& own, const Mac& device, std::uint32_t xid);

// ---- reading -----------------------------------------------------------------
struct DcpHeader {
    std::uint8_t serviceId = 0;
    std::uint8_t serviceType = 0;
    std::uint32_t xid = 0;
    std::uint16_t responseDelay = 0;
    std::uint16_t dataLength = 0;
};

// `dcp` starts at the ServiceID byte.
std::optional<DcpHeader> ReadDcpHeader(bb::ByteSpan dcp);

struct DcpBlock {
    std::uint8_t option = 0;
    std::uint8_t suboption = 0;
    std::uint16_t length = 0;  // DCPBlockLength as announced
    bb::ByteSpan data;         // the block's data, no more than arrived
};

// Walks the blocks after the header within DCPDataLength and what arrived; the next
// block starts 4 + length further on, plus one pad byte when the length is odd.
// False when a block reached beyond the data (it is still visited with what arrived)
// or the header itself is short.
bool WalkDcpBlocks(bb::ByteSpan dcp, const std::function<void(const DcpBlock&)>& visit);

struct IdentifyRecord {
    std::array<std::uint8_t, kMaxStationName> nameOfStation{};
    std::uint16_t deviceId = 0;
    std::uint16_t vendorId = 0;
    std::uint32_t ip = 0;
    std::uint32_t mask = 0;
    std::uint32_t gateway = 0;
};

// One row of the scan's device table.
struct DeviceRow {
    Mac mac{};
    std::uint32_t ip = 0;
    std::uint32_t mask = 0;
    std::uint32_t gateway = 0;
    std::uint16_t vendorId = 0;
    std::uint16_t deviceId = 0;
    std::uint8_t deviceFlag = 0;  // the response carried a DeviceID block
    std::array<std::uint8_t, 242> nameOfStation{};
};

// What a parse saw besides the values: the state-window lines ("Type of Station:",
// "Reading Name: ") and whether the response did not fit.
struct ParseNotes {
    bool parsed = false;     // ServiceID 5, ServiceType 1
    bool nameCut = false;    // a NameOfStation longer than the field
    bool blocksCut = false;  // blocks announced beyond the data
    std::vector<std::string> lines;
};

ParseNotes ParseIdentify(bb::ByteSpan dcp, IdentifyRecord& record);
ParseNotes ParseIdentifyIntoTable(bb::ByteSpan dcp, DeviceRow& row);

// A name field as text: up to its first zero byte.
std::string NameText(bb::ByteSpan field);
// The characters Identify by name compares: codes 33-90 and 97-122 only.
std::string FilterStationName(bb::ByteSpan field);

// SetResult of a Get/Set response: the Control block's BlockError for a Set success
// response, the ServiceType for another Set response, the ServiceID otherwise. A
// success response too short to carry the BlockError is kSetResultShort.
constexpr std::int32_t kSetResultShort = 0x100;
std::int32_t DcpSetResult(bb::ByteSpan dcp);

// The copy of an Identify response into StoredIdentifyResponse: header plus
// DCPDataLength bytes, no more than arrived and no more than the store holds.
struct StoredResponse {
    std::array<std::uint8_t, kStoredResponseSize> bytes{};
    std::size_t size = 0;
    bool cut = false;  // the response announced more than arrived or fits
    bb::ByteSpan span() const { return {bytes.data(), size}; }
};
void StoreIdentifyResponse(bb::ByteSpan dcp, StoredResponse& store);

}  // namespace holvast
