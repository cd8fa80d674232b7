// Turns the byte stream from the converter back into CAN frames.
//
// An engine in the manner of a framer: it owns no port, no clock and no buffer that
// grows. The caller reads at most kMaxRead waiting bytes per data-available
// notification (readSize()), hands them to onRead(), and leaves the rest in the port
// for the next notification. The byte counter and the frame under assembly survive
// between reads, so a frame may arrive spread over several of them.
//
// A length byte outside 2..10 marks the stream as corrupted: the counter stays 0 and
// the rest of that read is dropped. The parser does not raise; it reports the fact in
// the ReadResult and the caller decides (the CANopen link raises kCorruptedText, the
// DeviceNet master swallows it). Frames completed earlier in the same read have
// already been delivered. An exception thrown by the sink passes through onRead()
// with the counter already back at 0; the rest of that read is then lost, which is
// what the DeviceNet master's guard around a whole read expects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "canlink/core/can_message.h"

namespace canlink {

inline constexpr std::string_view kCorruptedText = "Corrupted Can-Message on RS Side.";

class ConverterParser {
public:
    static constexpr std::size_t kMaxRead = 100;

    using FrameSink = std::function<void(const TCANMessage&)>;

    struct ReadResult {
        std::size_t consumed = 0;   // bytes of the read taken; at most kMaxRead
        std::size_t frames = 0;     // frames delivered from this read
        bool corrupted = false;     // a bad length byte was met
        std::uint8_t badLength = 0; // that byte
        std::size_t dropped = 0;    // bytes after it that were thrown away
    };

    // How many of n waiting bytes one notification reads.
    static constexpr std::size_t readSize(std::size_t waiting) { return waiting < kMaxRead ? waiting : kMaxRead; }

    explicit ConverterParser(FrameSink sink);

    // Parses one read. Bytes beyond kMaxRead are not looked at (consumed says how many were).
    ReadResult onRead(std::span<const std::uint8_t> read);

    // Back to waiting for a length byte; a half-assembled frame is forgotten.
    void reset();

    // 0: waiting for a length byte; otherwise the offset of the next byte in the frame.
    std::size_t counter() const { return m_counter; }

private:
    FrameSink m_sink;
    std::size_t m_counter = 0;
    TCANMessage m_msg;
};

}  // namespace canlink
