/*
 * Checks that Hex parses whitespace-separated hex tokens and rejects stray characters or values
 * above one byte, and that Vec copies any byte container.
 */
#include "common/testing/test_bytes.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>

using bb::test::Hex;
using bb::test::Vec;

TEST(TestBytes, HexReadsBytesAcrossAnyWhitespace)
{
    EXPECT_EQ(Hex("65 00\n04  ff\tA0"), (std::vector<std::uint8_t>{0x65, 0x00, 0x04, 0xFF, 0xA0}));
    EXPECT_TRUE(Hex("  ").empty());
}

TEST(TestBytes, HexRefusesWhatIsNotOneHexByte)
{
    // A silently shortened or truncated vector would make a wrong test pass.
    for (const char* bad : {"6g", "123", "zz", "12 x"})
        EXPECT_THROW(Hex(bad), std::exception) << bad;
}

TEST(TestBytes, VecCopiesAnyByteRange)
{
    const std::array<std::uint8_t, 3> a{1, 2, 3};
    EXPECT_EQ(Vec(a), Hex("01 02 03"));
    // The characters of a std::string become their byte codes, so 'A' and 'B' give 0x41 and 0x42.
    EXPECT_EQ(Vec(std::string("AB")), Hex("41 42"));
}
