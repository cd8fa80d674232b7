// The receive parser over reads as the port hands them: split frames, several frames
// per read, the 100-byte cap, corrupted length bytes and resynchronisation.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "canlink/core/converter_frame.h"
#include "canlink/core/converter_parser.h"
#include "common/testing/test_bytes.h"

using namespace canlink;
using bb::test::Hex;

namespace {

struct Fixture {
    std::vector<TCANMessage> frames;
    ConverterParser parser{[this](const TCANMessage& m) { frames.push_back(m); }};

    ConverterParser::ReadResult read(const char* hex)
    {
        const auto b = Hex(hex);
        return parser.onRead(b);
    }
};

}  // namespace

TEST(ConverterParser, FrameSplitOverThreeReadsCompletesOnItsLastByte)
{
    Fixture f;
    EXPECT_EQ(f.read("06 05").frames, 0u);
    EXPECT_EQ(f.read("85 4B 00").frames, 0u);
    EXPECT_TRUE(f.frames.empty());
    EXPECT_EQ(f.parser.counter(), 5u);
    EXPECT_EQ(f.read("10 00").frames, 1u);
    ASSERT_EQ(f.frames.size(), 1u);
    EXPECT_EQ(f.frames[0], makeMessage(0x585, {0x4B, 0x00, 0x10, 0x00}));
    EXPECT_EQ(f.parser.counter(), 0u);
}

TEST(ConverterParser, WholeFramesInOneRead)
{
    struct Case {
        const char* what;
        const char* read;
        std::vector<TCANMessage> want;
    };
    const Case cases[] = {
        {"two frames in arrival order", "03 01 85 11  04 07 05 05 22",
         {makeMessage(0x185, {0x11}), makeMessage(0x705, {0x05, 0x22})}},
        {"Len 0 completes on its identifier low byte", "02 07 E5", {makeMessage(0x7E5, {})}},
        {"full frame, data 0x80..0xFF unchanged", "0A 02 01 80 90 A0 B0 C0 D0 E0 FF",
         {makeMessage(0x201, {0x80, 0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xFF})}},
        {"identifier high byte is not masked on receipt", "02 FF 01", {makeMessage(0xFF01, {})}},
    };
    for (const Case& c : cases) {
        Fixture f;
        const auto r = f.read(c.read);
        EXPECT_FALSE(r.corrupted) << c.what;
        EXPECT_EQ(r.frames, c.want.size()) << c.what;
        EXPECT_EQ(f.frames, c.want) << c.what;
        EXPECT_EQ(f.parser.counter(), 0u) << c.what;
    }
}

TEST(ConverterParser, BadLengthByteDropsTheRestOfThatReadOnly)
{
    struct Case {
        const char* what;
        const char* read;
        std::uint8_t bad;
        std::size_t framesBefore;
        std::size_t dropped;
    };
    const Case cases[] = {
        {"0x0B: one above the largest", "0B 02 01 03 04", 0x0B, 0, 4},
        {"0x01: below the smallest", "01 02 00 00", 0x01, 0, 3},
        {"0x00", "00", 0x00, 0, 0},
        {"0xFF after a good frame", "03 01 85 11  FF 02 01 85", 0xFF, 1, 3},
    };
    for (const Case& c : cases) {
        Fixture f;
        const auto r = f.read(c.read);
        EXPECT_TRUE(r.corrupted) << c.what;
        EXPECT_EQ(r.badLength, c.bad) << c.what;
        EXPECT_EQ(r.frames, c.framesBefore) << c.what;
        EXPECT_EQ(r.dropped, c.dropped) << c.what;
        EXPECT_EQ(f.parser.counter(), 0u) << c.what;
        // The next read's first byte is a length byte again: the parser is back in step.
        const auto next = f.read("03 01 86 22");
        EXPECT_FALSE(next.corrupted) << c.what;
        ASSERT_EQ(f.frames.size(), c.framesBefore + 1) << c.what;
        EXPECT_EQ(f.frames.back(), makeMessage(0x186, {0x22})) << c.what;
    }
}

TEST(ConverterParser, TakesAtMostOneHundredBytesPerRead)
{
    // 15 frames of 10 bytes (Len 7) = 150 bytes; one read takes 100, the next the rest.
    std::vector<std::uint8_t> stream;
    for (int i = 0; i < 15; ++i) {
        const auto f = encodeConverterFrame(makeMessage(static_cast<std::uint16_t>(0x180 + i), {1, 2, 3, 4, 5, 6, 7}));
        stream.insert(stream.end(), f.span().begin(), f.span().end());
    }
    Fixture f;
    EXPECT_EQ(ConverterParser::readSize(stream.size()), 100u);
    EXPECT_EQ(ConverterParser::readSize(37), 37u);
    const auto first = f.parser.onRead(stream);
    EXPECT_EQ(first.consumed, 100u);
    EXPECT_EQ(first.frames, 10u);
    const auto second = f.parser.onRead(std::span(stream).subspan(first.consumed));
    EXPECT_EQ(second.consumed, 50u);
    ASSERT_EQ(f.frames.size(), 15u);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(f.frames[i].ID, 0x180 + i);
}

TEST(ConverterParser, ResetForgetsAHalfFrame)
{
    Fixture f;
    f.read("0A 02 01 11 22");
    EXPECT_EQ(f.parser.counter(), 5u);
    f.parser.reset();
    f.read("02 07 E5");
    ASSERT_EQ(f.frames.size(), 1u);
    EXPECT_EQ(f.frames[0], makeMessage(0x7E5, {}));
}

TEST(ConverterParser, ThrowingSinkLeavesTheParserInStep)
{
    // The DeviceNet master swallows a failing frame handler around the whole read:
    // the frames after it in that read are lost, the next read parses cleanly.
    int calls = 0;
    ConverterParser parser([&](const TCANMessage&) {
        if (++calls == 1)
            throw std::runtime_error("handler failed");
    });
    const auto bad = Hex("02 01 01  02 01 02");
    EXPECT_THROW(parser.onRead(bad), std::runtime_error);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(parser.counter(), 0u);
    const auto good = Hex("02 01 03");
    EXPECT_EQ(parser.onRead(good).frames, 1u);
    EXPECT_EQ(calls, 2);
}

TEST(ConverterParser, EveryLengthAndIdentifierRoundTrips)
{
    Fixture f;
    std::vector<TCANMessage> sent;
    for (std::uint16_t id : {0x000, 0x080, 0x1FF, 0x700, 0x7FF}) {
        for (std::uint8_t len = 0; len <= 8; ++len) {
            TCANMessage m;
            m.ID = id;
            m.Len = len;
            for (std::uint8_t i = 0; i < len; ++i)
                m.Data[i] = static_cast<std::uint8_t>(0xF0 + i);
            sent.push_back(m);
            const auto frame = encodeConverterFrame(m);
            // Byte by byte: the counter must carry every frame across reads of one byte.
            for (std::uint8_t b : frame.span())
                f.parser.onRead(std::span(&b, 1));
        }
    }
    EXPECT_EQ(f.frames, sent);
}
