// The "Network" page's lines, made from the frames the master monitors: one line per
// frame, the gap to the previous frame in milliseconds, and, after the last fragment
// of a fragmented message, one more line with the whole message put back together.
//
// Fragmented messages are told by the sizes of the poll connection (a poll command
// is fragmented when the slave consumes more than 8 bytes, a poll response when it
// produces more) and, for explicit messages, by the fragment bit of the header. A
// fragment out of sequence drops what was gathered so far; the next first fragment
// starts again. Plain C++: the session feeds it, the window and the headless run
// print what it makes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "canlink/core/can_message.h"
#include "devicenet/core/devicenet_slave.h"

namespace murvane {

struct NetworkLine {
    bool sent = false;         // the master sent it
    bool reassembled = false;  // the extra line of a fragmented message
    int fragments = 0;         // reassembled: how many frames it came in
    std::uint16_t id = 0;
    std::vector<std::uint8_t> bytes;  // a frame's data, or the whole message's
    std::string description;          // the analyzer's description
    std::int64_t gapMs = -1;          // to the previous frame; -1: none (first frame, reassembled line)
};

// The page's text of a line: identifier as three hex digits, " : ", the length,
// " : ", each byte as "XX " and " : " when there are bytes, the description; then a
// tab and the gap in milliseconds (empty when the line has none).
std::string pageText(const NetworkLine& line);

class NetworkLines {
public:
    // The poll connection's sizes of the slave at a MAC ID (0 until it is open).
    void setSizes(std::uint8_t mac, std::uint8_t produced, std::uint8_t consumed);
    // Forgets the sizes and every message under assembly (the master restarted).
    void reset();

    // The lines for one monitored frame at `atMs` (steady milliseconds): its own
    // line, and the reassembled message's line when the frame completed one.
    // `out` is cleared first.
    void onFrame(bool sent, const canlink::TCANMessage& msg, std::string_view description, std::int64_t atMs,
                 std::vector<NetworkLine>& out);

private:
    struct Assembly {
        bool active = false;
        std::uint8_t next = 0;  // the fragment count expected next
        int fragments = 0;
        std::vector<std::uint8_t> bytes;
        std::string description;  // of the first fragment
    };
    // One assembly per direction and kind: poll commands, poll responses, explicit
    // requests, explicit responses (one slave is served at a time per kind).
    enum Kind { PollCommand, PollResponse, ExplicitRequest, ExplicitResponse, KindCount };
    bool fragmentOf(bool sent, const canlink::TCANMessage& msg, Kind& kind, std::size_t& fragmentByte) const;

    std::array<std::uint8_t, 64> m_produced{};
    std::array<std::uint8_t, 64> m_consumed{};
    std::array<Assembly, KindCount> m_assembly;
    std::int64_t m_lastAtMs = -1;
};

}  // namespace murvane
