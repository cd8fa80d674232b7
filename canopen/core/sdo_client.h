// SdoClient is Brisel's SDO client: it puts one SDO transfer on the bus at a time,
// keeps the others in a queue behind it, and ends each one with the node's answer or
// with a time-out.
//
// It follows the suite's engine shape (common/core/engine.h): frames go out through a
// CanFrameSink, outcomes come out as SdoEvents for the owner to drain, and the time
// comes in with every call; the owner calls onTime(now) when nextDeadline() has come.
//
// An initiate answer is taken only from the node asked (0x580 + node), for the object
// asked (index and subindex in bytes 1..3) and with the command the waiting state
// expects, or an abort of that object; any other frame is left to the owner, so an
// answer that comes after its transfer timed out is not taken for the next one's.
//
// Reads: the server chooses. An expedited answer ends the read with its value; an
// answer that opens a segmented upload (size indicated or not) is followed by upload
// segment requests, the toggle bit alternating from 0, until the segment with "no
// more segments"; the value is every segment's data, checked against the size
// indicated. Writes: a value of up to four bytes goes expedited as before, a longer
// one as a segmented download with its size indicated, seven bytes a segment.
//
// Once segments flow, every frame from the server is part of the transfer: a wrong
// toggle bit is aborted with 0503 0000, any command but the segment answer or an
// abort with 0504 0001, and the abort frame goes to the server. A segment wait that
// runs out sends the abort 0504 0000 (the server holds the transfer open); an
// initiate wait that runs out sends nothing, as it always did.
//
// When a transfer ends, the next queued one goes out at the following onTime(),
// which nextDeadline() asks for at once: the answer that ended the previous one is
// handled in full by the owner before the next request is on the line.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "canopen/core/received_frames.h"
#include "common/core/engine.h"
#include "canlink/core/can_frame_sink.h"
#include "canlink/core/can_message.h"

namespace brisel {

using bb::Millis;

// Where the engine's CAN frames go: the owner writes them to the converter link.
using canlink::CanFrameSink;

// One SDO transfer as asked: the object and the initiate request as it goes on the line.
struct SdoTransfer {
    enum class Direction { Upload, Download };
    Direction direction = Direction::Upload;
    std::uint8_t node = 0;
    std::uint16_t index = 0;
    std::uint8_t subIndex = 0;
    canlink::TCANMessage request;
    // A segmented download's value (the request then indicates its size); empty for
    // an expedited write, whose value is in the request.
    std::vector<std::uint8_t> data;
};

// A read (initiate upload) or write (initiate download) of node's object; the
// request bytes come from sdo_requests.h.
SdoTransfer SdoReadTransfer(std::uint8_t node, std::uint16_t index, std::uint8_t subIndex);
SdoTransfer SdoWriteTransfer(std::uint8_t node, std::uint16_t index, std::uint8_t subIndex,
                             const canlink::TCANMessage& request);
// A write of a value longer than four bytes, in segments.
SdoTransfer SdoSegmentedWriteTransfer(std::uint8_t node, std::uint16_t index, std::uint8_t subIndex,
                                      std::vector<std::uint8_t> data);

struct SdoEvent {
    enum class Kind {
        Answered,  // response, result: the node's answer (a confirmation, a value or its abort)
        Aborted,   // the client aborted (wrong toggle, unexpected command, size); result: the abort
        TimedOut,  // no answer within the wait: abort code 0x05040000 "SDO protocol timed out"
        NotSent,   // a queued request the link did not take; the transfer is dropped
    };
    Kind kind = Kind::Answered;
    SdoTransfer transfer;
    canlink::TCANMessage response;
    SdoResult result;
};

// The codes a CiA 301 client reports or sends.
constexpr std::uint32_t kSdoTimeoutAbortCode = 0x05040000;       // SDO protocol timed out
constexpr std::uint32_t kSdoToggleAbortCode = 0x05030000;        // toggle bit not alternated
constexpr std::uint32_t kSdoCommandAbortCode = 0x05040001;       // command specifier not valid or unknown
constexpr std::uint32_t kSdoOutOfMemoryAbortCode = 0x05040005;   // out of memory
constexpr std::uint32_t kSdoLengthAbortCode = 0x06070010;        // length of service parameter does not match
// The longest value a segmented read takes in (the size a server may indicate, too).
constexpr std::size_t kMaxSdoValue = 64 * 1024;

// The "Info" lines for a timed-out transfer, in the words of an abort:
// "Error during SDO-Transfer", "Abort code 0504 0000 at 1018:01: SDO protocol timed
// out", "No SDO response from node 05".
std::vector<std::string> sdoTimeoutInfo(const SdoTransfer& transfer);
// "No SDO response from node 05": the headless error line's text.
std::string noSdoResponseText(std::uint8_t node);

class SdoClient {
public:
    // How long each waiting state waits for the server, as CiA 301 clients commonly do.
    static constexpr Millis kResponseTimeout{1000};

    explicit SdoClient(CanFrameSink& sink, Millis responseTimeout = kResponseTimeout);

    // Queues the transfer; when nothing is under way it goes out now. False only when
    // it was to go out now and the link refused it (nothing is queued then).
    bool submit(const SdoTransfer& transfer, Millis now);
    // A received frame; true when it was the awaited answer (it ended the transfer).
    bool onFrame(const canlink::TCANMessage& msg, Millis now);
    void onTime(Millis now);
    std::optional<Millis> nextDeadline() const;

    std::optional<SdoEvent> takeEvent() { return m_events.take(); }
    // A transfer is waiting for its answer.
    bool busy() const { return m_state != State::Idle; }
    std::size_t queued() const { return m_queue.size(); }
    // Drops the transfer under way and the queue, without events (the port closed).
    void reset();

private:
    // One state per kind of answer awaited.
    enum class State { Idle, AwaitInitiateUpload, AwaitUploadSegment, AwaitInitiateDownload, AwaitDownloadSegment };

    bool start(const SdoTransfer& transfer, Millis now);
    void startNextQueued(Millis now);
    bool onInitiateAnswer(const canlink::TCANMessage& msg, Millis now);
    bool onSegmentAnswer(const canlink::TCANMessage& msg, Millis now);
    void beginUploadSegments(const canlink::TCANMessage& msg, Millis now);
    void onUploadSegment(const canlink::TCANMessage& msg, Millis now);
    void onDownloadSegmentConfirmed(const canlink::TCANMessage& msg, Millis now);
    // Sends the next segment request or segment and waits for its answer.
    void requestSegment(const canlink::TCANMessage& frame, State waitFor, Millis now);
    void answered(const canlink::TCANMessage& msg, SdoResult result, Millis now);
    // Ends the transfer with the client's abort; `tellServer`: the abort frame goes out.
    void abortTransfer(std::uint32_t code, const canlink::TCANMessage& last, bool tellServer, Millis now);
    void finish(Millis now);

    CanFrameSink& m_sink;
    Millis m_responseTimeout;
    State m_state = State::Idle;
    SdoTransfer m_current;
    bool m_toggle = false;                      // the toggle bit of the segment under way
    std::optional<std::uint32_t> m_sizeIndicated;  // a segmented upload's size, if the server said it
    std::vector<std::uint8_t> m_value;          // a segmented upload's bytes so far
    std::size_t m_sent = 0;                     // a segmented download's bytes sent so far
    std::deque<SdoTransfer> m_queue;
    bb::Deadline m_answerDue;  // the waiting state's time-out
    bb::Deadline m_nextStart;  // the next queued transfer, once the last one ended
    bb::EventQueue<SdoEvent> m_events;
};

}  // namespace brisel
