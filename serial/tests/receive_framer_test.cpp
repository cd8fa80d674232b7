// Receive framing against a fake clock: the test plays the 50 ms timer and the
// arrival of chunks on one millisecond time line.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "serial/core/receive_framer.h"

namespace {

using sarvik::ReceiveFramer;
using sarvik::Telegram;

struct Recorder {
    std::vector<Telegram> telegrams;
    std::vector<int> closedAtMs;
    int nowMs = 0;
    int nextMs = 0;  // first ms not yet played
    ReceiveFramer framer{[this](const Telegram& t) {
        telegrams.push_back(t);
        closedAtMs.push_back(nowMs);
    }};

    bb::Bytes bytes(std::size_t n, std::uint8_t start = 0)
    {
        bb::Bytes b(n);
        for (std::size_t i = 0; i < n; ++i)
            b[i] = static_cast<std::uint8_t>(start + i);
        return b;
    }
    // Runs the time line up to endMs: a tick every 50 ms (at 50, 100, ...) and the
    // given chunks at their times; a chunk and a tick at the same ms: chunk first.
    void run(const std::multimap<int, bb::Bytes>& chunks, int endMs)
    {
        auto it = chunks.begin();
        for (int t = nextMs; t <= endMs; ++t) {
            nowMs = t;
            for (; it != chunks.end() && it->first == t; ++it)
                framer.onChunk(it->second);
            if (t > 0 && t % 50 == 0)
                framer.onTick();
        }
        nextMs = endMs + 1;
    }
};

TEST(ReceiveFramer, SilenceOfDFullTicksClosesTheTelegram)
{
    // A telegram ends on the tick that finds it silent for d full ticks:
    // 50-100 ms with d = 1, 250-300 ms with d = 5.
    for (int d = 1; d <= 5; ++d) {
        for (int arrival : {1, 49}) {
            Recorder r;
            r.framer.setDelayIndex(d);
            r.run({{arrival, r.bytes(3)}}, 400);
            ASSERT_EQ(r.telegrams.size(), 1u) << "d=" << d;
            const int silence = r.closedAtMs[0] - arrival;
            EXPECT_GE(silence, 50 * d) << "d=" << d << " arrival=" << arrival;
            EXPECT_LE(silence, 50 * (d + 1)) << "d=" << d << " arrival=" << arrival;
            EXPECT_EQ(r.telegrams[0].bytes, r.bytes(3));
            EXPECT_EQ(r.telegrams[0].hexCut, 256u);
        }
    }
}

TEST(ReceiveFramer, ChunksInsideTheSilenceTimeJoin)
{
    Recorder r;  // d = 1 at start
    r.run({{10, r.bytes(2, 0)}, {55, r.bytes(2, 2)}, {95, r.bytes(1, 4)}}, 300);
    ASSERT_EQ(r.telegrams.size(), 1u);
    EXPECT_EQ(r.telegrams[0].bytes, r.bytes(5));
    EXPECT_EQ(r.framer.dataView(), r.bytes(5));
}

TEST(ReceiveFramer, ChunkAtFullSilenceRestartsTimingFromZero)
{
    Recorder r;
    r.framer.setDelayIndex(2);
    r.run({}, 500);  // counter sits at d + 1 = 3
    EXPECT_EQ(r.framer.silenceCounter(), 3);
    r.run({{501, r.bytes(4)}}, 549);
    EXPECT_EQ(r.framer.silenceCounter(), 0);
    r.run({}, 550);  // tick: 1
    EXPECT_EQ(r.framer.silenceCounter(), 1);
    r.run({}, 600);  // tick: 2
    EXPECT_TRUE(r.telegrams.empty());
    r.run({}, 650);  // finds it silent for 2 full ticks
    ASSERT_EQ(r.telegrams.size(), 1u);
    EXPECT_EQ(r.closedAtMs[0], 650);
}

TEST(ReceiveFramer, DelayZeroMakesEveryChunkATelegramWithHexCut256)
{
    Recorder r;
    r.framer.setDelayIndex(0);
    r.framer.onChunk(r.bytes(300));
    r.framer.onChunk(r.bytes(1, 7));
    r.framer.onChunk({});  // nothing for n = 0
    ASSERT_EQ(r.telegrams.size(), 2u);
    EXPECT_EQ(r.telegrams[0].bytes.size(), 300u);
    EXPECT_EQ(r.telegrams[0].hexCut, 256u);
    EXPECT_EQ(r.telegrams[1].bytes, r.bytes(1, 7));
    EXPECT_EQ(r.framer.dataView(), r.bytes(1, 7));
}

TEST(ReceiveFramer, SteadyTrickleClosesPast256BytesWithHexCut512)
{
    // d = 2 and 10 bytes every 60 ms: the line never stays silent for two ticks,
    // so only the size closes the telegram, the first time it holds more than 256.
    Recorder r;
    r.framer.setDelayIndex(2);
    std::multimap<int, bb::Bytes> chunks;
    for (int i = 0; i < 30; ++i)
        chunks.emplace(60 * i + 1, r.bytes(10, static_cast<std::uint8_t>(i)));
    r.run(chunks, 60 * 26);
    ASSERT_EQ(r.telegrams.size(), 1u);
    EXPECT_EQ(r.telegrams[0].bytes.size(), 260u);
    EXPECT_EQ(r.telegrams[0].hexCut, 512u);
    EXPECT_EQ(r.framer.pendingCount(), 0u);
}

TEST(ReceiveFramer, BigChunkClosesAtOnceAndDataViewKeeps1504Bytes)
{
    Recorder r;
    r.framer.onChunk(r.bytes(256));
    EXPECT_TRUE(r.telegrams.empty());  // exactly 256 still waits for silence
    r.framer.onChunk(r.bytes(4000));
    ASSERT_EQ(r.telegrams.size(), 1u);
    EXPECT_EQ(r.telegrams[0].bytes.size(), 4256u);
    EXPECT_EQ(r.telegrams[0].hexCut, 512u);
    EXPECT_EQ(r.framer.dataView().size(), ReceiveFramer::kDataViewCapacity);
    EXPECT_EQ(r.framer.dataView()[1503], static_cast<std::uint8_t>(1503 - 256));
}

TEST(ReceiveFramer, ClosePendingEndsACollectedTelegramOnce)
{
    Recorder r;
    r.framer.setDelayIndex(5);
    r.framer.closePending();
    EXPECT_TRUE(r.telegrams.empty());
    r.framer.onChunk(r.bytes(3));
    r.framer.closePending();
    r.framer.closePending();
    ASSERT_EQ(r.telegrams.size(), 1u);
    EXPECT_EQ(r.telegrams[0].bytes, r.bytes(3));
    EXPECT_EQ(r.telegrams[0].hexCut, 256u);
    EXPECT_EQ(r.framer.dataView(), r.bytes(3));
}

TEST(ReceiveFramer, SwitchingToDelayZeroDropsTheCollectedBytes)
{
    Recorder r;
    r.framer.setDelayIndex(3);
    r.framer.onChunk(r.bytes(5));
    r.framer.setDelayIndex(0);
    for (int i = 0; i < 10; ++i)
        r.framer.onTick();
    EXPECT_TRUE(r.telegrams.empty());
    r.framer.onChunk(r.bytes(2, 9));
    ASSERT_EQ(r.telegrams.size(), 1u);
    EXPECT_EQ(r.telegrams[0].bytes, r.bytes(2, 9));
    // and back to a silence delay: nothing of the dropped bytes reappears
    r.framer.setDelayIndex(1);
    r.framer.onChunk(r.bytes(1, 1));
    r.framer.onTick();
    r.framer.onTick();
    ASSERT_EQ(r.telegrams.size(), 2u);
    EXPECT_EQ(r.telegrams[1].bytes, r.bytes(1, 1));
}

TEST(ReceiveFramer, ChangingToAnotherSilenceDelayHoldsTheTelegramUntilTheNextByte)
{
    Recorder r;
    r.framer.setDelayIndex(2);
    r.framer.onChunk(r.bytes(3));
    r.framer.setDelayIndex(1);  // counter = 2 = d + 1: no close by silence
    for (int i = 0; i < 10; ++i)
        r.framer.onTick();
    EXPECT_TRUE(r.telegrams.empty());
    EXPECT_EQ(r.framer.pendingCount(), 3u);
    r.framer.onChunk(r.bytes(1, 3));
    r.framer.onTick();
    r.framer.onTick();
    ASSERT_EQ(r.telegrams.size(), 1u);
    EXPECT_EQ(r.telegrams[0].bytes, r.bytes(4));
}

}  // namespace
