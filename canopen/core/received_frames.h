// Where a received frame goes in Brisel and what it shows: the input list for
// process data, the "Data" field of the SDO page for SDO responses, the "Info" text
// of an abort, and the texts of an input-list row.
//
// Routing by identifier (CiA 301 predefined connection set): below 0x500 the input
// list; 0x581..0x5FF (SDO server to client) the SDO page; everything else - 0x500
// itself, RPDO4 of other masters, SDO requests, heartbeats and boot-up messages at
// 0x700 + node - only the input image. A heartbeat therefore no longer overwrites an
// SDO result a moment after it appears.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "canlink/core/can_message.h"

namespace brisel {

enum class FrameRoute {
    InputList,    // a row in the "Monitor" page's input list
    SdoResponse,  // the SDO page's "Data" field (and "Info" for an abort)
    ImageOnly,    // neither; the data view still shows it like every frame
};

FrameRoute routeFrame(const canlink::TCANMessage& msg);

// An SDO response as the SDO page shows it.
struct SdoResult {
    bool abort = false;            // command byte 0x80: "Data" in red, "Info" gets the error
    std::size_t count = 0;         // value bytes shown (bytes 4.. of the frame, or a segmented value's)
    std::string dataText;          // each shown byte as two hex digits and a blank: "34 12 "
    std::vector<std::uint8_t> value;  // the bytes shown
    bool readValue = false;        // the value of a read (not a write's confirmation, not an abort)
    std::uint16_t index = 0;
    std::uint8_t subIndex = 0;
    std::uint32_t abortCode = 0;   // bytes 4..7 little-endian, for an abort
};

// The number of value bytes follows the command byte: an expedited upload response
// states 4 - n bytes (0x4F 1, 0x4B 2, 0x47 3, 0x43 4) or none (0x42, shown as all 4);
// other commands keep the tool's reading of the second hex digit ("0" - a download
// confirmation or an abort - gives 4, anything else 1). Bytes beyond the frame's
// length are never shown.
SdoResult decodeSdoResponse(const canlink::TCANMessage& msg);

// The "Info" page after an abort: "Error during SDO-Transfer", then the code, the
// object and the standard's words, e.g. "Abort code 0602 0000 at 1000:00: Object does
// not exist in the object dictionary".
std::vector<std::string> sdoAbortInfo(const SdoResult& result);
inline constexpr const char* kSdoErrorText = "Error during SDO-Transfer";

// A value read by segments as the SDO page shows it: every byte.
SdoResult segmentedUploadResult(std::uint16_t index, std::uint8_t subIndex, std::vector<std::uint8_t> value);
// An abort, the node's or the client's own, as the SDO page shows it: the code's four
// bytes as they go on the line.
SdoResult abortResult(std::uint16_t index, std::uint8_t subIndex, std::uint32_t code);

// Texts of an input-list row (the window adds the time and the ASCII column).
std::string idText(std::uint16_t id);                      // "%3.3X": "185", "7E5"
std::string hexPairsText(const canlink::TCANMessage& msg);  // "11 22 " - each pair followed by a blank

}  // namespace brisel
