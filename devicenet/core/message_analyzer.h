// Sorts a CAN frame into the DeviceNet message groups and describes it in one line.
//
// Classify() looks at the identifier alone:
//   0x000..0x3FF  group 1   message ID = bits 9..6, MAC = bits 5..0
//   0x400..0x5FF  group 2   message ID = bits 2..0, MAC = bits 8..3
//   0x600..0x7BF  group 3   message ID 0,           MAC = bits 5..0
//   0x7C0..0x7EF  group 4   message ID = bits 5..0, MAC 255
//   0x7F0 and up  group 0   (invalid; also any identifier above 11 bits)
//
// Describe() turns the frame into the plain-language line of the monitor. It holds no
// state: data bytes at and beyond Len are read as 0, so stale bytes in the frame's
// array never change a description. The fixed-buffer form does not allocate.
#pragma once

#include <cstdint>
#include <string>

#include "canlink/core/can_message.h"
#include "devicenet/core/fixed_text.h"

namespace murvane {

using canlink::TCANMessage;

struct DnClass {
    std::uint8_t MAC = 255;
    std::uint8_t Group = 0;
    std::uint16_t MessageID = 0;
};

// MAC ID value for "no MAC" (group 4 and invalid identifiers); no slave can have it.
constexpr std::uint8_t kNoMac = 255;

struct TDeviceNetMessageAnalyzer {
    static DnClass Classify(const TCANMessage& msg);
    // Replaces out with the description (possibly empty).
    static void Describe(const TCANMessage& msg, FixedText& out);
    static std::string Describe(const TCANMessage& msg);
};

}  // namespace murvane
