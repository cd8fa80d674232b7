// SDO requests byte for byte, the write's Request text, and the operator's fields.
#include <gtest/gtest.h>

#include "canopen/core/sdo_requests.h"
#include "common/testing/test_bytes.h"

using namespace brisel;
using bb::test::Hex;
using bb::test::Vec;

TEST(SdoRequests, ReadOf1018Sub01OnNode05)
{
    const auto m = SdoRead(0x05, 0x1018, 0x01);
    EXPECT_EQ(m.ID, 0x605);
    EXPECT_EQ(Vec(m.bytes()), Hex("40 "        // initiate upload request
                                  "18 10 "     // index 0x1018, low byte first
                                  "01 "        // subindex
                                  "00 00 DF 16"));  // reserved bytes as the tool sends them
}

TEST(SdoRequests, WriteFromTheDataField)
{
    struct Case {
        const char* data;       // the "Data" field
        const char* request;    // the Request text built from it
        const char* frame;      // the eight bytes on 0x605
    };
    const Case cases[] = {
        {"AB", "2F 00 62 01 AB00000000000",
         "2F "            // download, expedited, 1 byte
         "00 62 01 "      // index 0x6200, subindex 1
         "AB 00 00 00"},
        {"AB ", "2F 00 62 01 AB 0000000000", "2F 00 62 01 AB 00 00 00"},  // a read result written back
        {"34 12", "2B 00 62 01 34 1200000000", "2B 00 62 01 34 12 00 00"},
        {"34 12 ", "2B 00 62 01 34 12 0000000", "2B 00 62 01 34 12 00 00"},
        {"12 34 56 78", "23 00 62 01 12 34 56 7800", "23 00 62 01 12 34 56 78"},
        {"12 34 56 78 ", "23 00 62 01 12 34 56 78 0", "23 00 62 01 12 34 56 78"},
    };
    for (const Case& c : cases) {
        const std::string request = buildSdoWriteRequest(0x6200, 0x01, c.data);
        EXPECT_EQ(request, c.request) << c.data;
        const auto m = SdoWrite(0x05, 0x6200, request, 0x01);
        ASSERT_TRUE(m) << c.data << ": " << m.error;
        EXPECT_EQ(m.value->ID, 0x605);
        EXPECT_EQ(Vec(m.value->bytes()), Hex(c.frame)) << c.data;
    }
}

TEST(SdoRequests, WriteRefusesWhatItCannotConvert)
{
    struct Case {
        const char* data;
        const char* error;
    };
    const Case cases[] = {
        {"12 34 56", "'$ ' is not a valid integer value"},   // three bytes: no size letter
        {"", "'$ ' is not a valid integer value"},
        {"1", "'$ ' is not a valid integer value"},
        {"ZZ", "'$ZZ' is not a valid integer value"},        // a pair that is not hex
        {"12 3G", "'$3G' is not a valid integer value"},
    };
    for (const Case& c : cases) {
        const auto m = SdoWrite(0x05, 0x2000, buildSdoWriteRequest(0x2000, 0, c.data), 0);
        EXPECT_FALSE(m) << c.data;
        EXPECT_EQ(m.error, c.error) << c.data;
    }
}

TEST(SdoRequests, OperatorFields)
{
    EXPECT_EQ(parseNodeId("05").value, 0x05);
    EXPECT_EQ(parseNodeId("7f").value, 0x7F);
    EXPECT_EQ(parseNodeId("85").error, "Slave ID must be 01 to 7F");  // would answer as node 5's server
    EXPECT_EQ(parseNodeId("0").error, "Slave ID must be 01 to 7F");
    EXPECT_EQ(parseNodeId("").error, "'$' is not a valid integer value");
    EXPECT_EQ(parseNodeId("x1").error, "'$x1' is not a valid integer value");
    EXPECT_EQ(parseIndex("1018").value, 0x1018);
    EXPECT_EQ(parseIndex("10180").error, "Index must be 0000 to FFFF");
    EXPECT_EQ(parseSubIndex("FF").value, 0xFF);
    EXPECT_EQ(parseSubIndex("100").error, "Subindex must be 00 to FF");
}

TEST(SdoRequests, CobIdField)
{
    struct Case {
        const char* text;
        int id;  // -1: refused
    };
    const Case cases[] = {
        {"201", 0x201}, {"$21F", 0x21F}, {"0x7FF", 0x7FF}, {"0X185", 0x185},
        {"2G1", 0x201},   // a non-hex character counts as 0
        {"", 0},
        {"1201", -1},     // would go out masked as 201
        {"800", -1},
        {"FFFFFFFFFFFF", -1},
    };
    for (const Case& c : cases) {
        const auto r = parseCobId(c.text);
        if (c.id < 0) {
            EXPECT_FALSE(r) << c.text;
            EXPECT_EQ(r.error, "COB-ID must be 000 to 7FF") << c.text;
        } else {
            EXPECT_EQ(r.value, c.id) << c.text;
        }
    }
    EXPECT_EQ(defaultCobId(0x1F), 0x21F);
}

TEST(SdoRequests, LongDataFieldIsReadAsBlankSeparatedPairs)
{
    struct Case {
        const char* text;
        const char* bytes;  // nullptr: refused with the message
        const char* error;
    };
    const Case cases[] = {
        {"41 42 43 44 45", "41 42 43 44 45", ""},
        {"41 42 43 44 45 ", "41 42 43 44 45", ""},  // a read's text, written back
        {"41 42 43 44 4G", nullptr, "'$4G' is not a valid integer value"},
        {"41 42 43 44  45", nullptr, "'$ 45' is not a valid integer value"},
        {"41 42 43 44 4", nullptr, "'$4' is not a valid integer value"},
        {"4142 43 44 45 46", nullptr, "'$414' is not a valid integer value"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(needsSegmentedWrite(c.text)) << c.text;
        const auto r = parseLongSdoData(c.text);
        if (c.bytes) {
            EXPECT_EQ(r.value, Hex(c.bytes)) << c.text;
        } else {
            EXPECT_FALSE(r) << c.text;
            EXPECT_EQ(r.error, c.error) << c.text;
        }
    }
    // The four-byte form and shorter stay expedited.
    EXPECT_FALSE(needsSegmentedWrite("12 34 56 78 "));
}

TEST(SdoRequests, SegmentFrames)
{
    const std::uint8_t seven[] = {1, 2, 3, 4, 5, 6, 7};
    const struct {
        const char* what;
        canlink::TCANMessage frame;
        const char* bytes;
    } cases[] = {
        {"initiate download, size 100", SdoInitiateSegmentedDownload(5, 0x2200, 0x01, 100),
         "21 "              // ccs 1, s: size indicated, e: 0
         "00 22 01 "        // 2200:01
         "64 00 00 00"},    // size (LE)
        {"segment, toggle 1, 7 bytes, more", SdoDownloadSegment(5, true, seven, false), "10 01 02 03 04 05 06 07"},
        {"segment, toggle 0, 2 bytes, last", SdoDownloadSegment(5, false, std::span(seven, 2), true),
         "0B "              // 000 t=0 nnn=5 c=1
         "01 02 00 00 00 00 00"},
        {"upload segment request, toggle 1", SdoUploadSegmentRequest(5, true), "70 00 00 00 00 00 00 00"},
        {"abort 0503 0000", SdoAbortRequest(5, 0x1008, 0x00, 0x05030000), "80 08 10 00 00 00 03 05"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.frame.ID, 0x605) << c.what;
        EXPECT_EQ(Vec(c.frame.bytes()), Hex(c.bytes)) << c.what;
    }
}
