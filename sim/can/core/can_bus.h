// An in-memory CAN bus for the converter simulator, and the interface of a station
// on it. A station (a CANopen node, the converter's serial side, later a DeviceNet
// slave) sees every frame another station sends and may answer through the bus.
//
// Frames are delivered in the order they were sent, one at a time: a frame sent from
// inside onFrame() is queued and goes out after the current one has reached every
// station, so answers never overtake the frame that caused them. The bus owns no
// clock: time comes in with every call. It does not arbitrate or model bit timing.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "canlink/core/can_message.h"

namespace cansim {

using Millis = std::chrono::milliseconds;
using canlink::TCANMessage;

class CanBus;

class CanStation {
public:
    virtual ~CanStation() = default;
    // The bus is switched on: a node sends its boot-up message here.
    virtual void powerOn(CanBus&, Millis) {}
    // A frame another station sent.
    virtual void onFrame(CanBus& bus, const TCANMessage& msg, Millis now) = 0;
    // Time has moved on; called whenever the host's timer fires.
    virtual void onTime(CanBus&, Millis) {}
    // When the station next wants onTime(); empty for never.
    virtual std::optional<Millis> nextDeadline() const { return std::nullopt; }
};

class CanBus {
public:
    // Sees every frame on the bus in bus order, with the station that sent it.
    using Tap = std::function<void(const TCANMessage&, const CanStation* from, Millis now)>;

    void attach(CanStation& station) { m_stations.push_back(&station); }
    void setTap(Tap tap) { m_tap = std::move(tap); }

    void powerOn(Millis now);
    // Puts a frame on the bus; every station but the sender receives it.
    void send(const TCANMessage& msg, const CanStation* from, Millis now);
    void onTime(Millis now);
    std::optional<Millis> nextDeadline() const;

private:
    void pump();

    struct Pending {
        TCANMessage msg;
        const CanStation* from;
        Millis now;
    };
    std::vector<CanStation*> m_stations;
    std::deque<Pending> m_queue;
    bool m_delivering = false;
    Tap m_tap;
};

}  // namespace cansim
