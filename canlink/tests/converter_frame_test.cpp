// The converter frame byte for byte: what the link writes for a CAN frame.
#include <gtest/gtest.h>

#include "canlink/core/converter_frame.h"
#include "common/testing/test_bytes.h"

using namespace canlink;
using bb::test::Hex;
using bb::test::Vec;

TEST(ConverterFrame, EncodesFieldByField)
{
    struct Case {
        const char* what;
        TCANMessage msg;
        const char* bytes;
    };
    TCANMessage full = makeMessage(0x7FF, {0x80, 0x81, 0xA5, 0xC3, 0xF0, 0xFE, 0xFF, 0x00});
    TCANMessage tooLong = makeMessage(0x201, {1, 2, 3, 4, 5, 6, 7, 8});
    tooLong.Len = 200;  // a hostile Len is cut to 8: the frame never outgrows 11 bytes
    const Case cases[] = {
        {"NMT start all", makeMessage(0x000, {0x01, 0x00}),
         "04 "        // L = Len + 2
         "00 00 "     // identifier high, low
         "01 00"},    // command, node 0 = all
        {"no data", makeMessage(0x601, {}),
         "02 06 01"},
        {"ID above 11 bits keeps bits 10..8 only", makeMessage(0x0FFF, {}),
         "02 07 FF"},
        {"high data bytes unchanged", full,
         "0A 07 FF 80 81 A5 C3 F0 FE FF 00"},
        {"Len cut to 8", tooLong,
         "0A 02 01 01 02 03 04 05 06 07 08"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Vec(encodeConverterFrame(c.msg).span()), Hex(c.bytes)) << c.what;
}
