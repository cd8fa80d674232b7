// The engines' outcome queue: first in, first out, across the ring's wrap and while it
// grows with events waiting, and events that can only be moved.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/core/engine.h"

namespace {

std::vector<int> takeAll(bb::EventQueue<int>& q)
{
    std::vector<int> out;
    while (const auto e = q.take())
        out.push_back(*e);
    return out;
}

}  // namespace

TEST(EventQueue, KeepsTheOrderAcrossTheWrapAndWhileItGrows)
{
    bb::EventQueue<int> q;
    EXPECT_FALSE(q.take().has_value());
    // Take some so that the next pushes wrap round the first slots, then push past the
    // ring's size while the waiting events straddle its end.
    for (int i = 0; i < 6; ++i)
        q.push(i);
    EXPECT_EQ(takeAll(q), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    for (int i = 10; i < 40; ++i)
        q.push(i);
    EXPECT_EQ(q.size(), 30u);
    std::vector<int> expected;
    for (int i = 10; i < 40; ++i)
        expected.push_back(i);
    EXPECT_EQ(takeAll(q), expected);
    EXPECT_TRUE(q.empty());
    // Interleaved pushes and takes, as an owner that drains after every call.
    for (int round = 0; round < 100; ++round) {
        q.push(round);
        q.push(-round);
        EXPECT_EQ(*q.take(), round);
        EXPECT_EQ(*q.take(), -round);
    }
    EXPECT_TRUE(q.empty());
}

TEST(EventQueue, TakesEventsThatCanOnlyBeMoved)
{
    bb::EventQueue<std::unique_ptr<std::string>> q;
    for (int i = 0; i < 20; ++i)
        q.push(std::make_unique<std::string>(std::to_string(i)));
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(**q.take(), std::to_string(i));
    EXPECT_FALSE(q.take().has_value());
}
