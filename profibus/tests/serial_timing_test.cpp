// The serial line's timing and the firmware line decoder.
#include <gtest/gtest.h>

#include "common/testing/test_bytes.h"
#include "profibus/core/firmware_line.h"
#include "profibus/core/serial_timing.h"

namespace tolvik {
namespace {

TEST(SerialTiming, OnlyPROFIBUSRatesAreTaken)
{
    for (const char* ok : {"9600", "19200", "45450", "93750", "187500", "500000", "1500000"})
        EXPECT_TRUE(ParseBaudRate(ok)) << ok;
    for (const char* bad : {"", "115200", "12000000", "19200 ", "-9600", "1e5", "999999999"})
        EXPECT_FALSE(ParseBaudRate(bad)) << bad;
}

TEST(SerialTiming, TheSlotTimeCoversTheLongestAnswerAndTheAdapter)
{
    // 255 characters of 11 bits and 150 bit times of reaction: 2955 bits.
    EXPECT_DOUBLE_EQ(TelegramTimeUs(255, 19200) + BitTimeUs(kMaxTsdrBits, 19200), 2955.0 * 1e6 / 19200);
    EXPECT_EQ(SerialDriverTiming(19200).slotTimeMs, 154 + kAdapterLatencyMs);
    EXPECT_EQ(SerialDriverTiming(187500).slotTimeMs, 16 + kAdapterLatencyMs);
    EXPECT_EQ(SerialDriverTiming(1500000).slotTimeMs, 2 + kAdapterLatencyMs);
    EXPECT_EQ(SerialDriverTiming(19200).cycleMs, 0);
    EXPECT_DOUBLE_EQ(BitTimeUs(kSyncBits, 9600), 3437.5);
    // The synchronization time in whole milliseconds, never shorter than 33 bits.
    EXPECT_EQ(SerialDriverTiming(9600).syncIdleMs, 4);
    EXPECT_EQ(SerialDriverTiming(19200).syncIdleMs, 2);  // 1.72 ms
    EXPECT_EQ(SerialDriverTiming(187500).syncIdleMs, 1);
    EXPECT_EQ(SerialDriverTiming(1500000).syncIdleMs, 1);
    // The GAP update waits only for an SD1 answer: 150 + 6 x 11 bits.
    EXPECT_EQ(SerialDriverTiming(19200).gapUpdateMs, kGapUpdateMs);
    EXPECT_EQ(SerialDriverTiming(19200).gapSlotTimeMs, 12 + kAdapterLatencyMs);
    EXPECT_EQ(SerialDriverTiming(187500).gapSlotTimeMs, 2 + kAdapterLatencyMs);
}

TEST(FirmwareLine, EveryPairAfterTheMarkIsAByteAndLongLinesAreSkipped)
{
    struct Case {
        std::string line;
        std::optional<bb::Bytes> bytes;
    };
    const std::vector<Case> cases{
        {":1122334455667788", bb::test::Hex("11 22 33 44 55 66 77 88")},  // 17 characters
        {":11223344556677889", std::nullopt},                            // 18: skipped
        {":A5", bb::test::Hex("A5")},
        {":G1", bb::test::Hex("01")},  // no hex digit counts as 0
        {":123", bb::test::Hex("12")},  // a lone digit at the end is no byte
        {"", bb::Bytes{}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeFirmwareLine(c.line), c.bytes) << c.line;
}

}  // namespace
}  // namespace tolvik
