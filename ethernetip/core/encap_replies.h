// Reading the replies Gristel gets on TCP 44818. Every reply is untrusted: each
// accessor looks only at the bytes that arrived, and a field that did not arrive is
// reported as missing, never read from beyond the reply.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ethernetip/core/encap_requests.h"

namespace gristel {

// The longest reply the tool keeps; longer replies are cut to this.
constexpr std::size_t kMaxReplySize = 257;

// Session handle of a RegisterSession reply (bytes 4-7); the reply's status is ignored.
std::optional<std::uint32_t> SessionHandleFromReply(ByteSpan reply);

// The CIP reply inside a SendRRData reply: service at 40, general status at 42,
// additional status size (in words) at 43, reply data from 44.
struct CipReply {
    std::uint8_t service = 0;
    std::uint8_t generalStatus = 0;
    std::uint8_t additionalSize = 0;
    std::optional<std::uint16_t> extendedStatus;  // first additional status word, when it arrived
    std::optional<std::uint16_t> secondStatus;    // second word (a size rejection's correct size), when it arrived
    ByteSpan data;                                // reply data after the additional status
};
// Empty when the reply is too short to hold the general status.
std::optional<CipReply> ParseCipReply(ByteSpan reply);

// The product name of an identity attribute 7 reply: the characters from offset 45
// (behind the short string's length byte) to the end of the reply; empty for a
// reply of 45 bytes or fewer.
std::string ProductNameFromReply(ByteSpan reply);

// The T->O multicast address (host order) a Forward Open reply announces: the address
// of its T->O socket-address item (type 0x8001), which in the usual reply with both
// socket-address items sits at offsets 98-101. When the reply has no such item the
// bytes at 98-101 are taken as they stand; 0 when those did not arrive either.
std::uint32_t ForwardOpenMulticast(ByteSpan reply);

// The network connection IDs of a successful Forward Open reply (reply data 0-7).
// A target chooses the ID of every connection it consumes point-to-point and of
// every connection it produces as multicast, so an adapter may answer with IDs of
// its own; the O->T ID it names is the one its output frames must carry. Empty for
// a rejected or short reply, or one that is no Forward Open reply.
struct ForwardOpenIds {
    std::uint32_t otId = 0;
    std::uint32_t toId = 0;
};
std::optional<ForwardOpenIds> ForwardOpenReplyIds(ByteSpan reply);

// Whether `reply` answers `request`: the same encapsulation command and the sender
// context the request carried, which a target echoes unchanged. A reply to an
// earlier request that came after its wait had ended carries that request's
// context and answers nothing now.
bool ReplyAnswers(ByteSpan request, ByteSpan reply);

// The longest data part (after the 24-byte header) the assembler follows. The
// longest reply the tool asks for is a product name of 255 characters, 276 bytes of
// data; the bound leaves room for adapters that add to their replies.
constexpr std::size_t kMaxFollowedReplyData = 1024;

// Whether a header that just arrived can start a message the stream can follow: its
// length is at most kMaxFollowedReplyData, and a RegisterSession or SendRRData
// message with status 0 is long enough for its fixed part (the 4 bytes of protocol
// version and options; the interface handle, time-out, item count, two item headers
// and a CIP reply's first 4 bytes). A header that claims less or more has lost step
// with the stream: a device that says 0 and sends its reply anyway, or 65535.
bool EncapHeaderFollowable(ByteSpan header);

// Cuts the TCP byte stream into encapsulation messages by the header's length field.
// A message longer than kMaxReplySize (up to the followed bound) is delivered cut to
// that size; its excess bytes are consumed and dropped. A header the stream cannot
// follow is dropped with the rest of that read: the next read starts a new message.
// The tool has one request on the link at a time, so an answer starts a read of its
// own; the bytes of a lying reply are lost, and its request's wait runs out. Memory
// use is bounded by kMaxReplySize.
class ReplyAssembler {
public:
    // Feeds the bytes of one read; calls onReply for each complete message.
    template <typename F>
    void feed(ByteSpan bytes, F&& onReply)
    {
        for (std::uint8_t b : bytes) {
            if (m_received < kMaxReplySize)
                m_buf[m_received] = b;
            ++m_received;
            if (m_received == kEncapHeaderSize) {
                if (!EncapHeaderFollowable(ByteSpan(m_buf.data(), kEncapHeaderSize))) {
                    ++m_dropped;
                    reset();
                    return;
                }
                m_expected = kEncapHeaderSize + (std::size_t(m_buf[2]) | (std::size_t(m_buf[3]) << 8));
            }
            if (m_received >= kEncapHeaderSize && m_received == m_expected) {
                onReply(ByteSpan(m_buf.data(), std::min(m_received, kMaxReplySize)));
                reset();
            }
        }
    }
    void reset()
    {
        m_received = 0;
        m_expected = 0;
    }
    std::size_t pending() const { return m_received; }
    // Headers dropped because the stream could not follow them.
    std::size_t dropped() const { return m_dropped; }

private:
    std::vector<std::uint8_t> m_buf = std::vector<std::uint8_t>(kMaxReplySize);
    std::size_t m_received = 0;
    std::size_t m_expected = 0;
    std::size_t m_dropped = 0;
};

}  // namespace gristel
