// Where a CAN protocol engine hands the frames it sends: the owner passes them on to
// the converter link (or a test records them), synchronously and in order.
#pragma once

#include "canlink/core/can_message.h"

namespace canlink {

class CanFrameSink {
public:
    // False when the link could not take the frame (the link says why).
    virtual bool sendCan(const TCANMessage& msg) = 0;

protected:
    ~CanFrameSink() = default;
};

}  // namespace canlink
