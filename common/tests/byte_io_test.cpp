// ByteReader/ByteWriter at their boundaries: exactly enough bytes, one short, an
// offset past the end, a patch beyond what was written, and the byte order chosen
// per call or at run time.
#include <gtest/gtest.h>

#include <array>

#include "common/core/byte_io.h"

using bb::ByteOrder;
using bb::ByteReader;
using bb::ByteWriter;

TEST(ByteWriter, OrdersPerCallAndAtRunTime)
{
    std::array<std::uint8_t, 16> buf{};
    ByteWriter w(buf);
    w.u16le(0x1234);
    w.u16be(0x1234);
    w.u32le(0x11223344);
    w.u32be(0x11223344);
    w.u16(0xABCD, ByteOrder::Big);
    w.u16(0xABCD, ByteOrder::Little);
    ASSERT_TRUE(w.ok());
    EXPECT_EQ(bb::Bytes(w.written().begin(), w.written().end()),
              (bb::Bytes{0x34, 0x12, 0x12, 0x34, 0x44, 0x33, 0x22, 0x11, 0x11, 0x22, 0x33, 0x44, 0xAB, 0xCD, 0xCD, 0xAB}));
}

TEST(ByteWriter, ExactFitThenStickyOverflow)
{
    std::array<std::uint8_t, 6> buf{};
    buf.fill(0xEE);
    ByteWriter w(buf);
    w.u32le(0x01020304);
    w.u16be(0x0506);  // exactly fills the buffer
    ASSERT_TRUE(w.ok());
    EXPECT_EQ(w.size(), 6u);

    std::array<std::uint8_t, 7> guarded{};
    guarded.fill(0xEE);
    ByteWriter short1(std::span<std::uint8_t>(guarded).first(5));
    short1.u32le(1);
    short1.u16le(0x0202);  // one byte short: nothing of it is written
    EXPECT_FALSE(short1.ok());
    EXPECT_EQ(short1.size(), 4u);
    EXPECT_EQ(guarded[4], 0xEE);
    short1.u8(9);  // the error is sticky even for a field that would fit
    EXPECT_EQ(guarded[4], 0xEE);
    EXPECT_FALSE(short1.ok());

    guarded.fill(0xEE);
    ByteWriter z(std::span<std::uint8_t>(guarded).first(3));
    z.zeros(4);
    EXPECT_FALSE(z.ok());
    EXPECT_EQ(guarded[0], 0xEE);
}

TEST(ByteWriter, PatchOnlyInsideWhatWasWritten)
{
    struct Case {
        std::size_t at;
        int width;
        bool ok;
    };
    const Case cases[] = {
        {0, 2, true},   // first field
        {2, 2, true},   // last two written bytes
        {3, 2, false},  // one byte beyond what was written
        {4, 2, false},  // at the end of what was written
        {0, 4, true},
        {1, 4, false},
        {~std::size_t(0), 2, false},  // no wrap-around
    };
    for (const Case& c : cases) {
        std::array<std::uint8_t, 8> buf{};
        ByteWriter w(buf);
        w.u32le(0);
        if (c.width == 2)
            w.patchU16(c.at, 0xA1B2, ByteOrder::Big);
        else
            w.patchU32(c.at, 0xA1B2C3D4, ByteOrder::Little);
        EXPECT_EQ(w.ok(), c.ok) << c.at << "/" << c.width;
        EXPECT_EQ(buf[4], 0) << "nothing beyond the written part changes";
        if (c.ok && c.width == 2) {
            EXPECT_EQ(buf[c.at], 0xA1);
            EXPECT_EQ(buf[c.at + 1], 0xB2);
        }
        if (c.ok && c.width == 4) {
            EXPECT_EQ(buf[0], 0xD4);
        }
    }
}

TEST(ByteReader, ReadsBothOrdersAndStopsAtTheEnd)
{
    const std::array<std::uint8_t, 6> data = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    ByteReader r(data);
    EXPECT_EQ(r.u16le(), 0x0201);
    EXPECT_EQ(r.u16(ByteOrder::Big), 0x0304);
    EXPECT_EQ(r.u16be(), 0x0506);  // exactly enough bytes
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.remaining(), 0u);
    EXPECT_EQ(r.u8(), 0);  // one past the end: zero and the flag
    EXPECT_FALSE(r.ok());

    ByteReader s(data, 3);
    EXPECT_EQ(s.u32be(), 0u);  // one byte short
    EXPECT_FALSE(s.ok());
    EXPECT_EQ(s.u8(), 0);  // sticky: the byte that is there is not read either
    EXPECT_TRUE(s.rest().empty());
    EXPECT_TRUE(s.take(0).empty());
    EXPECT_EQ(s.remaining(), 0u);

    ByteReader t(data, 2);
    EXPECT_EQ(t.u32(ByteOrder::Little), 0x06050403u);
    EXPECT_TRUE(t.ok());
}

TEST(ByteReader, OffsetPastTheEndAndTakeRest)
{
    const std::array<std::uint8_t, 4> data = {1, 2, 3, 4};
    ByteReader atEnd(data, 4);
    EXPECT_TRUE(atEnd.ok());
    EXPECT_TRUE(atEnd.rest().empty());

    ByteReader past(data, 5);
    EXPECT_FALSE(past.ok());
    EXPECT_EQ(past.u8(), 0);
    EXPECT_EQ(past.remaining(), 0u);

    ByteReader r(data);
    r.skip(1);
    const bb::ByteSpan two = r.take(2);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0], 2);
    EXPECT_TRUE(r.take(2).empty());  // one short: nothing, and the error
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.offset(), 3u);

    ByteReader s(data);
    s.skip(5);
    EXPECT_FALSE(s.ok());
}
