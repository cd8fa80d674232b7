// What Brisel sends for the "SDO Transfer" page and the "&Send" button: expedited SDO
// upload and download requests, the write's Request text, and the operator's
// hexadecimal fields read into numbers.
//
// Field reading follows the tool's conversion (a "$" put in front of the text), so a
// text that is not hexadecimal gives the conversion message "'$text' is not a valid
// integer value" and nothing is sent. Beyond that conversion, values outside the
// field's range are refused instead of cut to size: a node above 7F would put its
// request on another node's SDO response identifier, an index above FFFF would
// address a different object.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "canlink/core/can_message.h"

namespace brisel {

constexpr std::uint8_t kMaxNodeId = 0x7F;
constexpr std::uint16_t kSdoRequestBase = 0x600;
constexpr std::uint16_t kSdoResponseBase = 0x580;
constexpr std::uint16_t kRpdo1Base = 0x200;

// A value or the message the operator sees.
template <typename T>
struct Parsed {
    std::optional<T> value;
    std::string error;
    explicit operator bool() const { return value.has_value(); }
};

// "Slave ID" (01..7F), "Index" (0..FFFF), "Subindex" (0..FF): hexadecimal digits only.
Parsed<std::uint8_t> parseNodeId(std::string_view text);
Parsed<std::uint16_t> parseIndex(std::string_view text);
Parsed<std::uint8_t> parseSubIndex(std::string_view text);

// The "COB-ID" field: an optional "$" or "0x"/"0X" is skipped and characters that are
// no hexadecimal digits count as 0 (the field's old, lenient reading). An identifier
// above 7FF is refused rather than sent masked to 11 bits.
Parsed<std::uint16_t> parseCobId(std::string_view text);

// The default process-data identifier for a node: its first receive PDO.
constexpr std::uint16_t defaultCobId(std::uint8_t node) { return static_cast<std::uint16_t>(kRpdo1Base + node); }

// SDO initiate upload: 0x600 + node, 40 idx-lo idx-hi sub 00 00 DF 16.
canlink::TCANMessage SdoRead(std::uint8_t nodeId, std::uint16_t index, std::uint8_t subIndex);

// The write's Request text for the "Data" field text D: "2" + size letter + " " +
// index low + " " + index high + " " + subindex + " " + the first 13 characters of D
// padded with "0" to 13. The size letter comes from D's length (2-3: "F", 5-6: "B",
// 11-12: "3"); for any other length it is left out, as the tool always did, and
// SdoWrite then fails on the conversion of position 2.
std::string buildSdoWriteRequest(std::uint16_t index, std::uint8_t subIndex, std::string_view data);

// SDO initiate download, expedited, from a Request text: command byte = hex digit at
// position 2 + 0x20, data bytes 4..7 = the hex pairs at positions 13-14, 16-17, 19-20,
// 22-23 (positions from 1). A digit or pair that is not hexadecimal gives the
// conversion message and no frame.
Parsed<canlink::TCANMessage> SdoWrite(std::uint8_t nodeId, std::uint16_t index, std::string_view request,
                                      std::uint8_t subIndex);

// A value too long for an expedited write: the "Data" field's hexadecimal pairs
// separated by single blanks ("41 42 43 44 45", a blank after the last allowed), read
// only for texts longer than the four-byte form (more than 12 characters). A pair
// that is not hexadecimal gives the conversion message.
Parsed<std::vector<std::uint8_t>> parseLongSdoData(std::string_view data);
// The text is longer than an expedited write's four pairs.
constexpr bool needsSegmentedWrite(std::string_view data) { return data.size() > 12; }

// SDO initiate download, expedited, of 1 to 4 bytes with the size stated: command
// 0x2F, 0x2B, 0x27 or 0x23, the bytes from byte 4, the rest 00.
canlink::TCANMessage SdoExpeditedWrite(std::uint8_t nodeId, std::uint16_t index, std::uint8_t subIndex,
                                       std::span<const std::uint8_t> data);

// Segmented transfer frames (CiA 301), client to server at 0x600 + node:
// initiate download with the size indicated: 21 idx-lo idx-hi sub size (4 bytes, LE).
canlink::TCANMessage SdoInitiateSegmentedDownload(std::uint8_t nodeId, std::uint16_t index, std::uint8_t subIndex,
                                                  std::uint32_t size);
// download segment: 000 t nnn c, then up to 7 data bytes padded with 00
// (nnn: bytes of the 7 without data, c: the last segment).
canlink::TCANMessage SdoDownloadSegment(std::uint8_t nodeId, bool toggle, std::span<const std::uint8_t> data,
                                        bool last);
// upload segment request: 011 t 0000, then 7 reserved bytes of 00.
canlink::TCANMessage SdoUploadSegmentRequest(std::uint8_t nodeId, bool toggle);
// abort transfer: 80 idx-lo idx-hi sub code (4 bytes, LE).
canlink::TCANMessage SdoAbortRequest(std::uint8_t nodeId, std::uint16_t index, std::uint8_t subIndex,
                                     std::uint32_t code);

// The conversion message for a text handed to the "$"-prefixed conversion.
std::string conversionError(std::string_view convertedText);

}  // namespace brisel
