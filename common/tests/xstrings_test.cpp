/*
 * Checks the core text helpers with GoogleTest. ParseUserDataTest feeds each ParseCase line to
 * bb::ParseUserData and compares both the returned code and the bytes gathered before parsing
 * stopped. The plain tests pin the error texts, the hex dump format, the number conversions, field
 * extraction and the time stamp text.
 */
#include "common/core/xstrings.h"

#include <gtest/gtest.h>

namespace {

using bb::Bytes;

// One parse case: the input line, the expected code (0 for success, negative for the errors
// UserDataMessage names) and the bytes expected even when the code is an error.
struct ParseCase {
    std::u16string line;
    int code;
    Bytes bytes;
};

class ParseUserDataTest : public ::testing::TestWithParam<ParseCase> {};

// The bytes are checked on failure too: `abc\` stops with -2 but has already produced 61 62 63.
TEST_P(ParseUserDataTest, GivesCodeAndBytesBeforeError)
{
    const auto& c = GetParam();
    const auto r = bb::ParseUserData(c.line);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.bytes, c.bytes);
}

// Worked example from the first case: `A` is one literal byte, `\65\` is decimal, `\h41\` is hex
// and `\b01000001\` is binary, each closed by a backslash, so the result is four times 0x41. A
// doubled backslash is a literal 0x5C, leading zeros are accepted, and the generated names carry
// only the case index.
INSTANTIATE_TEST_SUITE_P(
    Notation, ParseUserDataTest,
    ::testing::Values(
        ParseCase{uR"(A\65\\h41\\b01000001\)", 0, {0x41, 0x41, 0x41, 0x41}},
        ParseCase{u"", -1, {}},
        ParseCase{uR"(\\)", 0, {0x5C}},
        ParseCase{uR"(\\h41\)", -2, {0x5C, 0x68, 0x34, 0x31}},
        ParseCase{uR"(abc\)", -2, {0x61, 0x62, 0x63}},
        ParseCase{uR"(\25)", -2, {}},
        ParseCase{uR"(\256\)", -3, {}},
        ParseCase{uR"(\0000000000255\)", 0, {0xFF}},
        ParseCase{uR"(\999999999999\)", -3, {}},
        ParseCase{uR"(\999999999999)", -2, {}},  // unterminated wins over too big
        ParseCase{uR"(x\h)", -8, {0x78}},
        ParseCase{uR"(x\B)", -8, {0x78}},
        ParseCase{uR"(\h4\)", 0, {0x04}},
        ParseCase{uR"(\H0a\)", 0, {0x0A}},
        ParseCase{uR"(\h\)", -5, {}},
        ParseCase{uR"(\h123\)", -5, {}},
        ParseCase{uR"(\h4G\)", -8, {}},
        ParseCase{uR"(\h4G)", -8, {}},  // wrong character before missing backslash
        ParseCase{uR"(\h41)", -5, {}},
        ParseCase{uR"(\b01000001\)", 0, {0x41}},
        ParseCase{uR"(\B1\)", -5, {}},
        ParseCase{uR"(\b01000001)", -6, {}},
        ParseCase{uR"(\b0100000x\)", -8, {}},
        ParseCase{uR"(\b0101010101010101010101\)", -5, {}},
        ParseCase{uR"(\6x5\)", 0, {0x41}},
        ParseCase{uR"(\ \)", 0, {0x00}},
        ParseCase{uR"(\A\)", 0, {0x00}},
        ParseCase{uR"(AB\h41\C)", 0, {0x41, 0x42, 0x41, 0x43}},
        ParseCase{u"\u20AC\u00FF", 0, {0xAC, 0xFF}},           // low eight bits of the code
        ParseCase{u"\U0001F600", 0, {0x00}},                    // U+1F600 is one character
        ParseCase{u"\xD800", 0, {0x00}}),                      // a lone surrogate is its own code
    [](const ::testing::TestParamInfo<ParseCase>& param) { return "case" + std::to_string(param.index); });

// Codes with no text of their own, negative or positive, fall back to "Error " followed by the
// number.
TEST(UserDataMessage, OneTextPerCode)
{
    EXPECT_EQ(bb::UserDataMessage(-1), "empty output data");
    EXPECT_EQ(bb::UserDataMessage(-2), "decimal number not terminated");
    EXPECT_EQ(bb::UserDataMessage(-3), "decimal number too big (>255)");
    EXPECT_EQ(bb::UserDataMessage(-5), "Hex-number too big / wrong length");
    EXPECT_EQ(bb::UserDataMessage(-6), "not closed binary number");
    EXPECT_EQ(bb::UserDataMessage(-8), "invalid character in hex-number");
    EXPECT_EQ(bb::UserDataMessage(-4), "Error -4");
    EXPECT_EQ(bb::UserDataMessage(7), "Error 7");
}

// Each byte gives two upper-case digits and a space, the last byte included; the second argument
// caps the number of bytes, and 0 gives an empty text.
TEST(BytesToHex, UpperCaseWithTrailingSpaceAndCut)
{
    const Bytes b{0x01, 0xAB, 0x0D};
    EXPECT_EQ(bb::BytesToHex(Bytes{0x01, 0xAB}), "01 AB ");
    EXPECT_EQ(bb::BytesToHex(Bytes{}), "");
    EXPECT_EQ(bb::BytesToHex(b, 2), "01 AB ");
    EXPECT_EQ(bb::BytesToHex(b, 0), "");
}

// A non-digit counts as digit 0, so "1G" is 1*16+0 = 16 and "1x1" in binary is 101 = 5; an empty
// text is 0.
TEST(TextHelpers, Conversions)
{
    EXPECT_EQ(bb::HexToInt("$1F"), 31u);
    EXPECT_EQ(bb::HexToInt("0x1F"), 31u);
    EXPECT_EQ(bb::HexToInt("0X1f"), 31u);
    EXPECT_EQ(bb::HexToInt("1F"), 31u);
    EXPECT_EQ(bb::HexToInt(""), 0u);
    EXPECT_EQ(bb::HexToInt("1G"), 16u);  // a non-digit counts as 0
    EXPECT_EQ(bb::BinToInt("00000101"), 5u);
    EXPECT_EQ(bb::BinToInt("1x1"), 5u);
    EXPECT_EQ(bb::BinToInt(""), 0u);
    EXPECT_EQ(bb::HexDigitValue(U'f'), 15);
    EXPECT_EQ(bb::HexDigitValue(U'A'), 10);
    EXPECT_EQ(bb::HexDigitValue(U'g'), 0);
    EXPECT_EQ(bb::CountChar("10,20,,30", ','), 3);
}

// Field numbers start at 1; 0, a number past the last field and an empty field between two
// separators all give an empty text.
TEST(TextHelpers, ExtractField)
{
    EXPECT_EQ(bb::ExtractField("10,20,30,40", ',', 1), "10");
    EXPECT_EQ(bb::ExtractField("10,20,30,40", ',', 4), "40");
    EXPECT_EQ(bb::ExtractField("10,20,30,40", ',', 0), "");
    EXPECT_EQ(bb::ExtractField("10,20,30,40", ',', 5), "");
    EXPECT_EQ(bb::ExtractField("10,,30", ',', 2), "");
    EXPECT_EQ(bb::ExtractField("", ',', 1), "");
}

// The form is HH:MM.SS,mmm with zero padding, so every stamp, including the one from the default
// argument, is 12 characters.
TEST(TextHelpers, TimeStampText)
{
    EXPECT_EQ(bb::TimeStampText(bb::ClockTime{23, 59, 59, 5}), "23:59.59,005");
    EXPECT_EQ(bb::TimeStampText(bb::ClockTime{9, 5, 7, 42}), "09:05.07,042");
    EXPECT_EQ(bb::TimeStampText().size(), 12u);
}

}  // namespace
