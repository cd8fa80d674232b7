#include "common/core/batched_ring.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The list as appending one entry at a time to a capped ring leaves it.
std::vector<int> oneAtATime(std::size_t cap, int total)
{
    bb::RingLog<int> log(cap);
    for (int i = 0; i < total; ++i)
        log.append(i);
    std::vector<int> out;
    for (std::size_t i = 0; i < log.size(); ++i)
        out.push_back(log[i]);
    return out;
}

std::vector<int> shown(const bb::BatchedRing<int>& ring)
{
    std::vector<int> out;
    for (std::size_t i = 0; i < ring.shownCount(); ++i)
        out.push_back(ring.shown(i));
    return out;
}

std::vector<int> everyEntry(const bb::BatchedRing<int>& ring)
{
    std::vector<int> out;
    for (std::size_t i = 0; i < ring.count(); ++i)
        out.push_back(ring.at(i));
    return out;
}

// Batches of any size, a batch larger than the whole list included, end in the list
// that appending one at a time gives; a hand-over drops exactly the shown entries the
// cap needs, and what the list holds before the hand-over is what it shows after.
TEST(BatchedRing, HandOverInBatchesEqualsAppendingOneAtATime)
{
    struct Case {
        std::size_t cap;
        std::vector<int> batches;
    };
    const Case cases[] = {
        {4, {1, 1, 1, 1, 1, 1, 1}},  // fills, then each batch drops one
        {4, {3, 4}},                 // the second batch overflows the shown part
        {4, {2, 12}},                // a batch bigger than the list replaces it
        {4, {5, 5}},                 // a batch of exactly cap + 1
        {0, {3, 100, 7}},            // no cap: nothing is ever dropped
        {1, {2, 1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cap " << c.cap);
        bb::BatchedRing<int> ring(c.cap);
        int next = 0;
        for (int batch : c.batches) {
            const std::size_t before = ring.shownCount();
            for (int i = 0; i < batch; ++i)
                ring.append(next++);
            const std::vector<int> expected = oneAtATime(c.cap, next);
            EXPECT_EQ(everyEntry(ring), expected);

            const bb::RingHandOver step = ring.nextHandOver();
            EXPECT_EQ(before - step.dropped + step.added, expected.size());
            ring.dropShown(step.dropped);
            ring.takePending();
            EXPECT_FALSE(ring.hasPending());
            EXPECT_EQ(shown(ring), expected);
        }
    }
}

TEST(BatchedRing, FullOnlyAtTheCapAndEmptyAfterClear)
{
    bb::BatchedRing<int> ring(2);
    for (int i = 0; i < 3; ++i)
        ring.append(i);
    EXPECT_FALSE(ring.shownFull());  // still waiting
    ring.takePending();
    EXPECT_TRUE(ring.shownFull());
    ring.append(3);
    EXPECT_EQ(ring.count(), 3u);
    EXPECT_EQ(ring.at(0), 1);
    ring.clear();
    EXPECT_EQ(ring.count(), 0u);
    EXPECT_FALSE(ring.hasPending());
    EXPECT_FALSE(bb::BatchedRing<int>(0).shownFull());
}

}  // namespace
