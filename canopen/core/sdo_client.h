// SdoClient is Brisel's SDO client: it puts one SDO transfer on the bus at a time,
// keeps the others in a queue behind it, and ends each one with the node's answer or
// with a time-out.
//
// It follows the suite's engine shape (common/core/engine.h): frames go out through a
// CanFrameSink, outcomes come out as SdoEvents for the owner to drain, and the time
// comes in with every call; the owner calls onTime(now) when nextDeadline() has come.
//
// An answer is taken only from the node asked (0x580 + node), for the object asked
// (index and subindex in bytes 1..3) and with a command the waiting state expects or
// an abort; any other frame is left to the owner. An answer that
// comes after its transfer timed out is therefore not taken for the next transfer's.
//
// When a transfer ends, the next queued one goes out at the following onTime(),
// which nextDeadline() asks for at once: the answer that ended the previous one is
// handled in full by the owner before the next request is on the line.
//
// Each waiting state has its own deadline, armed when its request goes out. Only
// the initiate exchange (expedited transfer) is spoken now; segmented transfer adds
// its segment-waiting states next to the initiate ones and keeps the rest.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "canopen/core/received_frames.h"
#include "common/core/engine.h"
#include "canlink/core/can_message.h"

namespace brisel {

using bb::Millis;

// Where the engine's CAN frames go: the owner writes them to the converter link.
class CanFrameSink {
public:
    // False when the link could not take the frame (the link says why).
    virtual bool sendCan(const canlink::TCANMessage& msg) = 0;

protected:
    ~CanFrameSink() = default;
};

// One SDO transfer as asked: the object and the initiate request as it goes on the line.
struct SdoTransfer {
    enum class Direction { Upload, Download };
    Direction direction = Direction::Upload;
    std::uint8_t node = 0;
    std::uint16_t index = 0;
    std::uint8_t subIndex = 0;
    canlink::TCANMessage request;
};

// A read (initiate upload) or write (initiate download) of node's object; the
// request bytes come from sdo_requests.h.
SdoTransfer SdoReadTransfer(std::uint8_t node, std::uint16_t index, std::uint8_t subIndex);
SdoTransfer SdoWriteTransfer(std::uint8_t node, std::uint16_t index, std::uint8_t subIndex,
                             const canlink::TCANMessage& request);

struct SdoEvent {
    enum class Kind {
        Answered,  // response, result: the node's answer (a confirmation, a value or an abort)
        TimedOut,  // no answer within the wait: abort code 0x05040000 "SDO protocol timed out"
        NotSent,   // a queued request the link did not take; the transfer is dropped
    };
    Kind kind = Kind::Answered;
    SdoTransfer transfer;
    canlink::TCANMessage response;
    SdoResult result;
};

// The code a CiA 301 client reports for a transfer its server did not answer in time.
constexpr std::uint32_t kSdoTimeoutAbortCode = 0x05040000;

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
    // One state per kind of answer awaited; segmented transfer adds its own here.
    enum class State { Idle, AwaitInitiateUpload, AwaitInitiateDownload };

    bool start(const SdoTransfer& transfer, Millis now);
    void startNextQueued(Millis now);
    void finish(Millis now);
    bool isAnswer(const canlink::TCANMessage& msg) const;

    CanFrameSink& m_sink;
    Millis m_responseTimeout;
    State m_state = State::Idle;
    SdoTransfer m_current;
    std::deque<SdoTransfer> m_queue;
    bb::Deadline m_answerDue;  // the waiting state's time-out
    bb::Deadline m_nextStart;  // the next queued transfer, once the last one ended
    bb::EventQueue<SdoEvent> m_events;
};

}  // namespace brisel
