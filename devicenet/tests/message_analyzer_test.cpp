// The DeviceNet analyzer: groups from identifiers, descriptions of every message kind,
// and the text tables with their fallbacks.
#include <gtest/gtest.h>

#include "devicenet/core/message_analyzer.h"
#include "devicenet/core/message_texts.h"
#include "common/testing/test_bytes.h"

using namespace murvane;
using canlink::makeMessage;
using bb::test::Hex;

namespace {

TCANMessage frame(std::uint16_t id, const char* hex = "")
{
    return makeMessage(id, Hex(hex));
}

}  // namespace

TEST(Analyzer, ClassifyByIdentifierRange)
{
    struct Case {
        std::uint16_t id;
        std::uint8_t group;
        std::uint16_t messageId;
        std::uint8_t mac;
    };
    const Case cases[] = {
        {0x000, 1, 0, 0},
        {0x3C5, 1, 15, 5},    // poll response of MAC 5
        {0x3FF, 1, 15, 63},   // last group 1 identifier
        {0x400, 2, 0, 0},     // first group 2 identifier
        {0x42D, 2, 5, 5},     // poll command to MAC 5
        {0x42B, 2, 3, 5},
        {0x5FF, 2, 7, 63},
        {0x600, 3, 0, 0},
        {0x7BF, 3, 0, 63},
        {0x7C0, 4, 0, kNoMac},
        {0x7EF, 4, 0x2F, kNoMac},
        {0x7F0, 0, 0, kNoMac},
        {0x7F5, 0, 0, kNoMac},
        {0x7FF, 0, 0, kNoMac},
        {0xFFFF, 0, 0, kNoMac},  // the parser does not mask the high byte: still invalid
    };
    for (const Case& c : cases) {
        TCANMessage m;
        m.ID = c.id;
        const DnClass k = TDeviceNetMessageAnalyzer::Classify(m);
        EXPECT_EQ(k.Group, c.group) << std::hex << c.id;
        EXPECT_EQ(k.MessageID, c.messageId) << std::hex << c.id;
        EXPECT_EQ(k.MAC, c.mac) << std::hex << c.id;
    }
}

TEST(Analyzer, DescribeEveryMessageKind)
{
    struct Case {
        std::uint16_t id;
        const char* bytes;
        const char* text;
    };
    const Case cases[] = {
        // Group 1 by message ID, the MAC in decimal.
        {0x3C5, "01 02", "Slave's 5 IO Poll response or COS or Cyclic Acknowledge"},
        {0x345, "", "Slave's 5 IO, COS or Cyclic message"},
        {0x385, "", "Slave's 5  bit strobe response"},
        {0x305, "", "unknown Message body Group 1"},
        // Group 2 messages described by their identifier alone.
        {0x42D, "", "Master (ID=5) poll command"},
        {0x42B, "00 8E 08", "SlavesExplizitUnconnectedResponseMessage Slave5"},
        {0x42B, "", "SlavesExplizitUnconnectedResponseMessage Slave5"},
        {0x52F, "00 01 02", "Duplicate MAC-ID Check Message Slave 37"},
        // Explicit requests: service:class:Instance=n and the attribute with no separator.
        {0x42C, "40 0E 05 02 07 00 00", "Get Attribute Single:Connection:Instance=2produced connection size"},
        {0x42C, "40 10 05 01 09 02 FF", "Set Attribute Single:Connection:Instance=1expected_packet_rate"},
        {0x42E, "00 4B 03 01 03 00", "Allocate Predefined Master/Slave Connection Set:DeviceNet:Instance=1BOI"},
        {0x42E, "00 4C 03 01 03 00", "Release Predefined Master/Slave Connection Set:DeviceNet:Instance=1BOI"},
        {0x42C, "40 0E 01 00 02", "Get Attribute Single:Identity:Instance=0Max Instance"},
        {0x42C, "40 0E 07 01 01", "Get Attribute Single:Register:Instance=1undefined Class Code"},
        {0x42C, "40 0E 05 01 0A", "Get Attribute Single:Connection:Instance=1Undefined Instance Attribute"},
        {0x42C, "40 0E 64 00 02", "Get Attribute Single:Application Object:Instance=0Undefined Class Attribute"},
        {0x42C, "40 0E C8 01 01", "Get Attribute Single:Unknown Class Name:Instance=1undefined Class Code"},
        // A fragmented request: the body starts one byte later.
        {0x42C, "C0 00 0E 05 02 08", "Get Attribute Single:Connection:Instance=2consumed_connection_size"},
        // Other requests are not described.
        {0x42C, "40 01 01 01", ""},
        // Responses: an error response's general and additional codes, else "no error".
        {0x42C, "40 94 08 FF", "Error Service not supported:, spec. Code = 255"},
        {0x42C, "40 94 15 FF", "Error Too much data:, spec. Code = 255"},
        {0x42C, "40 94 03 00", "Error reserved by DeviceNet:, spec. Code = 0"},
        {0x42C, "40 8E 08 00", "no error"},
        {0x42C, "80 00 94 16 01", "Error Object does not exist:, spec. Code = 1"},
        // Bytes beyond Len count as 0, whatever the array holds: a zero service is no request.
        {0x42C, "", ""},
        // Group 3: nothing. Group 4: request or response by the service byte.
        {0x605, "01 02 03", ""},
        {0x7C1, "00 0E", "Request Msg group 4"},
        {0x7C1, "00 8E", "Response Msg group 4"},
        {0x7C1, "80 00 8E", "Response Msg group 4"},
        {0x7C1, "80", ""},  // a fragment shorter than 2 bytes
        // Invalid identifiers: nothing.
        {0x7F5, "01", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TDeviceNetMessageAnalyzer::Describe(frame(c.id, c.bytes)), c.text) << std::hex << c.id << " " << c.bytes;
}

TEST(Analyzer, StaleBytesBeyondLenDoNotChangeTheDescription)
{
    TCANMessage m = frame(0x42C, "40 0E 05 02 07 00 00");
    m.Len = 2;  // the class, instance and attribute bytes are no longer part of the frame
    EXPECT_EQ(TDeviceNetMessageAnalyzer::Describe(m), "Get Attribute Single:Unknown Class Name:Instance=0undefined Class Code");
}

TEST(Analyzer, TextTables)
{
    EXPECT_EQ(serviceText(0x01), "Get_Attributes_All");
    EXPECT_EQ(serviceText(0x05), "Reset");
    EXPECT_EQ(serviceText(0x11), "Find_Next_Object_Instance");
    EXPECT_EQ(serviceText(0x4C), "Release Predefined Master/Slave Connection Set");
    EXPECT_EQ(serviceText(0x02), "Unknown Service, Code 2");
    EXPECT_EQ(serviceText(0xFF), "Unknown Service, Code 255");

    EXPECT_EQ(classText(6), "Off-Link Connection Manager");
    EXPECT_EQ(classText(36), "Position Controller Supervisor Object");
    EXPECT_EQ(classText(46), "Selection Object");
    EXPECT_EQ(classText(12), "Unknown Class Name");
    EXPECT_EQ(classText(0), "Unknown Class Name");

    EXPECT_EQ(errorText(2), "Resource unavailable");
    EXPECT_EQ(errorText(11), "already in requested mode/state");
    EXPECT_EQ(errorText(41), "Member not settable");
    EXPECT_EQ(errorText(0), "reserved by DeviceNet");
    EXPECT_EQ(errorText(10), "reserved by DeviceNet");

    struct Attr {
        std::uint8_t cls, inst, attr;
        const char* text;
    };
    const Attr attrs[] = {
        {1, 1, 7, "Product Name"},
        {1, 1, 10, "Heartbeat Interval"},
        {1, 0, 4, "Optional attribute  list"},
        {1, 1, 11, "Undefined Instance Attribute"},
        {2, 1, 4, "Active Connections"},
        {2, 0, 2, "Undefined Class Attribute"},  // the router has no class attribute 2
        {2, 0, 4, "Optional Attribute List"},
        {3, 1, 5, "Allocation Information"},
        {3, 0, 1, "Revision"},
        {3, 0, 2, "Undefined Class Attribute"},
        {5, 2, 8, "consumed_connection_size"},
        {5, 2, 10, "Undefined Instance Attribute"},
        {5, 2, 17, "production_inhibit_time"},
        {100, 1, 101, "Produced Data"},
        {100, 0, 1, "Revision"},
        {4, 1, 3, "undefined Class Code"},
        {9, 1, 1, "undefined Class Code"},
    };
    for (const Attr& a : attrs)
        EXPECT_EQ(attributeText(a.cls, a.inst, a.attr), a.text) << int(a.cls) << "/" << int(a.inst) << "/" << int(a.attr);
}
