// A bus with a recording station that plays the tool's side in the simulator tests.
#pragma once

#include <vector>

#include "sim/can/core/can_bus.h"

namespace cansim::test {

// Records every frame the other stations send, and sends as "the tool".
struct Recorder : CanStation {
    std::vector<TCANMessage> frames;
    void onFrame(CanBus&, const TCANMessage& msg, Millis) override { frames.push_back(msg); }
};

}  // namespace cansim::test
