// Identifier formats, the frame count bits and the Set_Prm / diagnosis layouts.
#include <gtest/gtest.h>

#include "common/testing/test_bytes.h"
#include "profibus/core/dp_services.h"

using namespace tolvik;
using bb::test::Hex;

TEST(CalculateConfig, IdentifierFormats)
{
    struct Case {
        const char* cfg;
        int in, out;
    };
    const Case cases[] = {
        {"13", 4, 0},            // general: 4 input bytes
        {"23", 0, 4},            // 4 output bytes
        {"31", 2, 2},            // both
        {"61", 0, 4},            // two output words
        {"F1", 4, 4},            // words both ways, consistent (bit 7 does not matter)
        {"13 23", 4, 4},
        {"40 07", 8, 0},         // special: one input length byte
        {"C0 03 07", 8, 4},      // output length byte, then input length byte
        {"80 47", 0, 16},        // eight words out
        {"00", 0, 0},            // empty slot
        {"42 05 AA BB", 6, 0},   // two manufacturer bytes skipped, not read as identifiers
        {"C0 7F 7F C0 79 79", 244, 244},
        {"C0 03", 0, 4},         // input length byte missing at the end: nothing read past it
        {"", 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dp::CalculateConfig(Hex(c.cfg)), (dp::IoLengths{c.in, c.out})) << c.cfg;
}

TEST(FrameCount, FirstWithoutFcvThenToggling)
{
    dp::FrameCount f;
    EXPECT_EQ(f.next(), 0x6D);  // FCB 1, FCV 0
    EXPECT_EQ(f.next(), 0x5D);  // FCB 0, FCV 1
    EXPECT_EQ(f.last(), 0x5D);
    EXPECT_EQ(f.next(), 0x7D);
    EXPECT_EQ(f.next(), 0x5D);
    f.restart();
    EXPECT_EQ(f.next(), 0x6D);
}

TEST(PrmAndDiagnosis, ReadBackAndBounds)
{
    const auto prm = dp::ReadPrm(Hex("88 0A 14 0B 20 79 00 01 02"));
    ASSERT_TRUE(prm);
    EXPECT_EQ(prm->watchdogMs(), 10 * 10 * 20);
    EXPECT_EQ(prm->identNumber, 0x2079);
    EXPECT_EQ(prm->userPrmLength, 2);
    EXPECT_FALSE(dp::ReadPrm(Hex("88 0A 14 0B 20 79")));  // octet 7 missing
    EXPECT_FALSE(dp::ReadPrm(std::vector<std::uint8_t>(7 + 238, 0)));  // more user parameters than DP carries
    EXPECT_FALSE(dp::ReadPrm(Hex("80 0A 14 0B 20 79 00"))->watchdogMs());  // WD_On clear

    const auto d = dp::ReadDiagnosis(Hex("00 0C 00 02 12 34 05 AA"));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->identNumber(), 0x1234);
    EXPECT_EQ(d->masterAddress(), 2);
    EXPECT_EQ(d->extBytes().size(), 2u);
    EXPECT_FALSE(dp::ReadDiagnosis(Hex("00 0C 00 02 12")));
    EXPECT_FALSE(dp::ReadDiagnosis(std::vector<std::uint8_t>(245, 0)));
}
