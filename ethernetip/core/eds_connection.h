// What an EDS connection entry's numbers mean: the trigger and transport word (the
// transport classes, the trigger, the application type and the direction), the
// connection parameters word (sizes fixed or variable, the real-time formats, the
// connection types and priorities of both directions) and the connection path's
// segments (the assembly class, the configuration instance and the connection points).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/core/bytes.h"
#include "ethernetip/core/eds_file.h"

namespace gristel {

// Trigger and transport: bits 0-15 one per transport class, 16 cyclic, 17 change of
// state, 18 application triggered, 24 listen only, 25 input only, 26 exclusive
// owner, 27 redundant owner, 31 server (0: client).
enum class EdsApplication { ExclusiveOwner, InputOnly, ListenOnly, RedundantOwner, Unspecified };

struct EdsTriggerTransport {
    std::uint16_t transportClasses = 0;  // bit n: class n supported
    bool cyclic = false;
    bool changeOfState = false;
    bool applicationTriggered = false;
    EdsApplication application = EdsApplication::Unspecified;
    bool server = false;
};
EdsTriggerTransport DecodeTriggerTransport(std::uint32_t word);
// "exclusive owner", "input only", ...
std::string ApplicationText(EdsApplication application);

// Connection parameters, per direction: bits 0/1 (O->T) and 2/3 (T->O) fixed and
// variable size, 8-10 and 12-14 the real-time format, 16-18 and 20-22 the
// connection type (null, multicast, point to point), 24-27 and 28-31 the priority
// (low, high, scheduled, urgent).
struct EdsDirection {
    bool fixedSize = false;
    bool variableSize = false;
    // As the file gives it: 0 modeless, 3 heartbeat (an input-only connection's
    // O->T), 4 with the 32-bit run/idle header (an exclusive owner's O->T).
    std::uint8_t realTimeFormat = 0;
    bool nullType = false;
    bool multicast = false;
    bool pointToPoint = false;
    std::uint8_t priorities = 0;  // bit 0 low, 1 high, 2 scheduled, 3 urgent
};
struct EdsConnectionParameters {
    EdsDirection ot, to;
};
EdsConnectionParameters DecodeConnectionParameters(std::uint32_t word);

// The logical segments of a connection path: class (20 xx, 21 00 xx xx), instance
// (24 xx, 25 00 xx xx) and connection points (2C xx, 2D 00 xx xx), with an
// electronic key (34 04 and eight bytes) read past. A path with anything else
// (a port segment, a symbol) is not `understood` from there on.
struct EdsPathSegments {
    std::optional<std::uint16_t> classId;
    std::optional<std::uint16_t> instance;  // the configuration instance
    std::vector<std::uint16_t> points;      // connection points in path order
    bool understood = true;
};
EdsPathSegments ReadConnectionPath(bb::ByteSpan path);

// The O->T (consumed) and T->O (produced) points of a path: with two points the
// first and the second; with one, that one is the T->O point (an input-only or
// listen-only path names only what the device produces).
struct EdsPoints {
    std::optional<std::uint16_t> ot, to;
};
EdsPoints PointsOf(const EdsPathSegments& path);

// The connection a run takes when none is named: the first exclusive owner; empty
// when the file has none.
const EdsConnection* DefaultEdsConnection(const EdsFile& file);

// "Connection1: Exclusive Owner (exclusive owner)": how the dialog offers it.
std::string ConnectionLabel(const EdsConnection& c);

}  // namespace gristel
