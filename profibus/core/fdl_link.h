// FdlLink is the master's side of one FDL line: one request on the line at a time,
// the synchronization idle time before it goes out, its slot time and repeats, the
// frame count bit of every station, the count of garbled answers, and the GAP
// update. It knows nothing of DP or DPV1. A request goes out for an asker (the DP
// slave machine or the DPV1 client); its outcome, the answer or silence after the
// last repeat, comes back tagged with that asker, so the driver hands it to the piece
// that asked. The GAP update's requests are the link's own and end inside it.
//
// With a GAP update interval, the link asks one address of its GAP (every address
// but its own up to the highest station address, as a master alone on the bus has
// it) for its FDL status at that interval, once and without a repeat, and keeps
// the station type each answer gives. A master found ready to enter the ring is
// noted, not admitted: this master keeps the token to itself.
//
// Engine shape (common/core/engine.h): no clock, timer or port of its own; time is
// passed in and nextDeadline() asked.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "common/core/bytes.h"
#include "common/core/engine.h"
#include "profibus/core/dp_services.h"
#include "profibus/core/driver_parameters.h"
#include "profibus/core/fdl_telegram.h"

namespace tolvik {

using bb::Millis;

// The highest address a station may have (127 is the broadcast address).
inline constexpr std::uint8_t kMaxStationAddress = 126;

// The line the link sends its telegrams on; answers come back by onReceive.
class FdlBackend : public bb::FrameSink {
public:
    // Called by DPInit; false gives DP_CONVERTER_FAILED.
    virtual bool openBackend(const DriverParameters& parameters) = 0;
    virtual void closeBackend() = 0;

protected:
    ~FdlBackend() = default;
};

struct DriverTiming {
    int slotTimeMs = 10;    // wait for an answer before asking again
    int retries = 1;        // repeats of a telegram that got no answer
    int cycleMs = 10;       // Data_Exchange period of each slave
    int restartMs = 100;    // pause before parameterizing a lost slave anew
    int dpv1Polls = 50;     // polls for a DPV1 answer the slave has not ready yet
    std::uint8_t masterAddress = 0;
    int gapUpdateMs = 0;    // one FDL status request of the GAP update this often; 0: none
    int gapSlotTimeMs = 0;  // wait for its short answer; 0: the slot time
    std::uint8_t highestStationAddress = kMaxStationAddress;  // HSA: the GAP ends here
    // The line idle after the last byte received before a request goes out (the
    // synchronization time, rounded up to whole milliseconds); a byte heard while a
    // request waits for it starts it again. 0: none.
    int syncIdleMs = 0;
};

// A station as the GAP update last found it.
enum class GapStation : std::uint8_t { Unknown, Absent, Slave, MasterNotReady, MasterReady, MasterInRing };

class FdlLink {
public:
    enum class Asker : std::uint8_t { Slave, Dpv1 };

    // What a request came to: the station's answer, or nothing when it stayed silent.
    struct Outcome {
        Asker asker;
        std::uint8_t station = 0;
        std::optional<fdl::Telegram> answer;
    };

    FdlLink(FdlBackend& backend, DriverTiming timing) : m_backend(backend), m_timing(timing) {}

    // A request on the line (or waiting for the synchronization time): nothing else
    // may be sent until its outcome.
    bool busy() const { return m_tx.has_value(); }
    // Sends `t` to `station` once the line has been idle long enough.
    void request(const fdl::Telegram& t, std::uint8_t station, Asker asker, Millis now);
    // The frame count of `station`: next() for a new request, restart() when the
    // station is to be addressed as if for the first time.
    dp::FrameCount& frameCount(std::uint8_t station) { return m_frameCount[station & fdl::kMaxAddress]; }

    // Bytes from the line: the outcome when they complete the answer awaited.
    std::optional<Outcome> onReceive(bb::ByteSpan bytes, Millis now);
    // Time passes: a request held for the idle time goes out, one whose slot time
    // ran out is repeated or ends in silence (the outcome).
    std::optional<Outcome> onTime(Millis now);
    // The request's next point in time; nothing when the line is free.
    std::optional<Millis> nextDeadline() const;

    // The GAP update: the next request when it is due (true: it is on the line).
    bool startGapRequest(Millis now);
    // When the next GAP request is due; nothing before the first startGapRequest.
    std::optional<Millis> gapDue() const { return m_gapDue; }
    GapStation gapStation(std::uint8_t address) const { return m_gap[address & fdl::kMaxAddress]; }
    int gapRequests() const { return m_gapRequests; }

    // Drops the request on the line and what was read of its answer (the line is gone).
    void abandon();
    // As after construction, but the counters run on.
    void reset();

    // Telegrams sent, repeats after a missing answer, and answers that came garbled:
    // bytes that made no telegram (noise, a bad check sum or end delimiter, a length
    // that does not hold) or a telegram cut short, counted once per request sent.
    int telegramsSent() const { return m_sent; }
    int repeats() const { return m_repeats; }
    int badTelegrams() const { return m_bad; }

private:
    // Who a request is for: its outcome goes there.
    enum class Purpose : std::uint8_t { Slave, Dpv1, Gap };

    struct Transaction {
        fdl::Frame frame;
        std::uint8_t station = 0;
        Purpose purpose = Purpose::Slave;
        int tries = 0;
        bool onLine = false;    // false: held for the idle time
        bb::Deadline deadline;  // the idle time's end, then the slot time's
    };

    void send(const fdl::Telegram& t, std::uint8_t station, Purpose purpose, Millis now);
    void transmit(Millis now);
    std::optional<Outcome> onTelegram(const fdl::Telegram& t);
    std::optional<Outcome> onNoAnswer(Millis now);
    std::optional<Outcome> end(const std::optional<fdl::Telegram>& answer);
    // The end of one try of the request: a garbled answer is counted.
    void countGarbled(bool cutShortCounts);
    void gapAnswer(const std::optional<fdl::Telegram>& a);
    std::uint8_t nextGapAddress(std::uint8_t after) const;
    int slotTimeMs() const;

    FdlBackend& m_backend;
    DriverTiming m_timing;
    std::optional<Transaction> m_tx;
    fdl::StreamReader m_reader;
    std::optional<Millis> m_lastByteIn;
    std::array<dp::FrameCount, fdl::kMaxAddress + 1> m_frameCount;

    std::array<GapStation, fdl::kMaxAddress + 1> m_gap{};
    std::optional<Millis> m_gapDue;  // set by the first startGapRequest
    std::uint8_t m_gapAddress = 0;   // the address asked last
    int m_gapRequests = 0;

    int m_sent = 0;
    int m_repeats = 0;
    int m_bad = 0;
    std::size_t m_droppedSeen = 0;  // the reader's dropped bytes already judged
};

}  // namespace tolvik
