// The size rules of one Send and one receive, and the repeat timer's choices.
#pragma once

#include "common/core/repeat_schedule.h"
#include "common/core/xstrings.h"

#include <array>
#include <cstddef>

namespace vanmir {

// One Send carries at most this many bytes (the send record's 16-bit count).
inline constexpr std::size_t kMaxSendLength = 65535;
inline constexpr const char* kSendTooLongMessage = "SendDdtaLen too long";

// Each read event takes at most this many bytes from the socket.
inline constexpr std::size_t kReceiveBufferSize = 1501;

struct SendPlan {
    bb::Bytes bytes;       // what goes out and into the output list
    bool tooLong = false;  // the operator is told, and the first 65535 bytes go
};
SendPlan PlanSend(bb::ByteSpan data);

// A datagram whose real length exceeds the receive buffer fails the receive
// (the platform reports EMSGSIZE); the truncated bytes are not shown.
inline bool DatagramTooLong(std::size_t realLength) { return realLength > kReceiveBufferSize; }

// Repeat intervals in the order of the interval list; the list starts at 1000 ms.
inline constexpr std::array<int, 6> kRepeatIntervalsMs{20, 50, 100, 200, 500, 1000};
inline constexpr std::array<const char*, 6> kRepeatIntervalTexts{"   20 ms", "   50 ms", " 100 ms",
                                                                 " 200 ms",  " 500 ms",  "1000 ms"};
inline constexpr int kDefaultRepeatIndex = 5;
inline constexpr const char* kAutorepeatOn = "Autorepeat On";
inline constexpr const char* kAutorepeatOff = "Autorepeat Off";

// "Increment" walks the history as every tool does.
using bb::NextHistoryIndex;

}  // namespace vanmir
