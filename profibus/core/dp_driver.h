// The DP master driver behind the driver's call contract (DPInit ... DPEDestroyConnection),
// as an engine with no thread, clock or port of its own: the calls return at once,
// the bus work they start runs as onTime()/onReceive() pass time and answers in,
// and finished jobs come out as notices (the message the driver posts to its user).
//
// One class 1 master on one FDL link (a FdlBackend: the simulated bus, or later a
// serial line). Opening a slave runs Slave_Diag, Get_Cfg (when the record brings no
// configuration), Set_Prm, Chk_Cfg and Slave_Diag again, then Data_Exchange every
// cycle, reading the diagnosis whenever the slave answers with high priority. A
// slave that stops answering or leaves data exchange is parameterized anew. Closing
// releases the slave with Set_Prm Unlock_Req. DPV1 class 2 requests (Initiate,
// Read, Data transport, Abort) run one at a time and come back as TDPEResult.
//
// One telegram is on the link at a time. An answer that does not come within the
// slot time is asked for again (same FCB) up to the retry count.
//
// With a GAP update interval, the driver asks one address of its GAP (every address
// but its own up to the highest station address, as a master alone on the bus has
// it) for its FDL status at that interval, once and without a repeat, and keeps
// the station type each answer gives. A master found ready to enter the ring is
// noted, not admitted: this master keeps the token to itself. Which thread calls
// what, and how a notice becomes a window message, is the owner's business; every
// call here is meant to be made under one lock.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/core/bytes.h"
#include "common/core/engine.h"
#include "profibus/core/dp_error_names.h"
#include "profibus/core/dp_services.h"
#include "profibus/core/dpv1_services.h"
#include "profibus/core/driver_records.h"
#include "profibus/core/fdl_telegram.h"

namespace tolvik {

using bb::Millis;

// What DPInit reads from its parameter text "<port>,SA<n>,<hex>,<hex>,...".
struct DriverParameters {
    std::string port;
    int sa = 0;                            // kept as given; its meaning is the back-end's
    std::vector<std::uint8_t> busParameters;  // the hex fields, passed to the back-end
};
std::optional<DriverParameters> ParseDriverParameters(std::string_view text);

// The link the driver sends its telegrams on; answers come back by DpDriver::onReceive.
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
    std::uint8_t highestStationAddress = 126;  // HSA: the GAP ends here
};

// A station as the GAP update last found it.
enum class GapStation : std::uint8_t { Unknown, Absent, Slave, MasterNotReady, MasterReady, MasterInRing };

// The message the driver posts: wParam 1 (lParam = job ID) for a finished job,
// 4 (lParam 0) for a waiting DPV1 result; only the kinds the mask asks for.
struct DriverNotice {
    std::uintptr_t window = 0;
    std::uint32_t threadId = 0;
    std::uint32_t message = 0;
    std::uint32_t wParam = 0;
    std::uint32_t lParam = 0;
};

class DpDriver {
public:
    static constexpr std::uint8_t kMaxSlaveAddress = 126;
    static constexpr std::uint32_t kNotifyJob = 1;
    static constexpr std::uint32_t kNotifyDpe = 4;

    explicit DpDriver(FdlBackend& link, DriverTiming timing = {});

    // The call contract. Results: the code in the low byte, a job ID in the high
    // 16 bits for DP_INCOMPLETE.
    std::uint32_t DPInit(std::string_view backend, std::string_view parameters);
    std::uint32_t DPSetUserMsg(std::uintptr_t window, std::uint32_t threadId, std::uint32_t message,
                               std::uint32_t mask);
    std::uint32_t DPEnableCommThread(std::uint32_t enable);
    std::uint32_t DPOpenSlave(std::uint32_t address, const TDPSlave& record, std::uint32_t flags);
    std::uint32_t DPCloseSlave(std::uint32_t address);
    std::uint32_t DPGetAsyncResult(TDPAsyncResult& result);
    std::uint32_t DPReadSlaveData(std::uint32_t address, TDPSlave& record, std::uint32_t clearNewDiag);
    std::uint32_t DPWriteSlaveData(std::uint32_t address, const TDPSlave& record);
    std::uint32_t DPExit();
    std::uint32_t DPECreateConnection(std::uint32_t& reference);
    std::uint32_t DPESendRequest(const TDPERequest& request);
    std::uint32_t DPEReadResult(TDPEResult& result);
    std::uint32_t DPEDestroyConnection(std::uint32_t reference);

    // The link and the time.
    void onReceive(bb::ByteSpan bytes, Millis now);
    // The link's device went away (an adapter unplugged, a line hung up): the bus
    // work stops, a pending open or close ends with DP_CONVERTER_FAILED, queued DPV1
    // requests end as aborted, and every call that needs the bus answers
    // DP_CONVERTER_FAILED until DPExit.
    void onLinkLost();
    bool linkLost() const { return m_linkLost; }
    void onTime(Millis now);
    std::optional<Millis> nextDeadline() const;
    std::optional<DriverNotice> takeNotice() { return m_notices.take(); }

    bool running() const { return m_running; }
    const DriverParameters& parameters() const { return m_params; }
    // The link's counters: telegrams sent, repeats after a missing answer, answers taken.
    int telegramsSent() const { return m_sent; }
    int repeats() const { return m_repeats; }
    // Answers that came garbled: bytes that made no telegram (noise, a bad check sum
    // or end delimiter, a length that does not hold) or a telegram cut short, counted
    // once per request sent.
    int badTelegrams() const { return m_bad; }
    // A request is on the link waiting for its answer.
    bool awaitingAnswer() const { return m_tx.has_value(); }
    // The GAP update: what each address answered, and the requests sent so far.
    GapStation gapStation(std::uint8_t address) const { return m_gap[address & fdl::kMaxAddress]; }
    int gapRequests() const { return m_gapRequests; }

private:
    enum class Phase { Diag, GetCfg, Prm, Cfg, CheckDiag, Exchange, ExchangeDiag, Unlock };

    // What a bus call answers before doing anything: DP_NOT_OPEN before DPInit,
    // DP_CONVERTER_FAILED once the link is lost, else DP_NO_ERROR.
    std::uint32_t busRefusal() const;

    struct Slave {
        std::uint8_t address = 0;
        TDPSlave record;
        dp::IoLengths io;
        Phase phase = Phase::Diag;
        Millis due{0};
        std::uint16_t openJob = 0;   // open not finished yet
        std::uint16_t closeJob = 0;  // close asked for
        int attempts = 0;
    };

    struct DpeConnection {
        std::uint32_t reference = 0;
        std::uint8_t slave = 0;
        bool initiated = false;
        std::uint8_t sap = 0;  // the slave's connection SAP
    };

    struct DpeJob {
        std::uint32_t reference = 0;
        TDPERequest request;
    };

    // The telegram on the link and what it is for.
    struct Transaction {
        fdl::Frame frame;
        std::uint8_t station = 0;
        int tries = 0;
        bb::Deadline deadline;
        bool forDpe = false;
        bool forGap = false;
        int polls = 0;
    };

    void pump(Millis now);
    bool startSlaveStep(Slave& s, Millis now);
    void startDpe(Millis now);
    void send(const fdl::Telegram& t, std::uint8_t station, bool forDpe, Millis now);
    void onTelegram(const fdl::Telegram& t, Millis now);
    void onNoAnswer(Millis now);
    // The end of one try of the transaction: a garbled answer is counted.
    void countGarbled(bool cutShortCounts);
    void slaveAnswer(Slave& s, const std::optional<fdl::Telegram>& a, Millis now);
    void takeDiagnosis(Slave& s, bb::ByteSpan du);
    void lost(Slave& s, Millis now);
    void restart(Slave& s, Millis now);
    void finishOpen(Slave& s, std::uint8_t code);
    void finishJob(std::uint32_t type, std::uint16_t id, std::uint8_t code, const TDPSlave* data);
    bool startGapRequest(Millis now);
    void gapAnswer(const std::optional<fdl::Telegram>& a, Millis now);
    std::uint8_t nextGapAddress(std::uint8_t after) const;
    void dpeAnswer(const std::optional<fdl::Telegram>& a, Millis now);
    void dpeResult(const TDPEResult& r);
    void dpeDone();
    DpeConnection* connection(std::uint32_t reference);
    std::uint16_t nextJobId();
    Slave* slave(std::uint32_t address);
    void resetState();

    FdlBackend& m_link;
    DriverTiming m_timing;
    bool m_running = false;
    bool m_thread = false;
    bool m_linkLost = false;
    DriverParameters m_params;
    DriverNotice m_notice;  // window, thread and message of DPSetUserMsg
    std::uint32_t m_mask = 0;
    Millis m_now{0};
    bool m_kick = false;

    std::map<std::uint8_t, Slave> m_slaves;
    std::array<dp::FrameCount, fdl::kMaxAddress + 1> m_frameCount;
    std::optional<Transaction> m_tx;
    std::optional<std::uint8_t> m_txSlave;  // the slave the transaction serves (DP)
    fdl::StreamReader m_reader;

    std::deque<TDPAsyncResult> m_results;
    std::uint16_t m_jobId = 0;

    std::map<std::uint32_t, DpeConnection> m_connections;
    std::uint32_t m_nextReference = 1;
    std::deque<DpeJob> m_dpeJobs;
    std::deque<TDPEResult> m_dpeResults;
    int m_dpePolls = 0;

    std::array<GapStation, fdl::kMaxAddress + 1> m_gap{};
    std::optional<Millis> m_gapDue;  // set at the first pump after DPInit
    std::uint8_t m_gapAddress = 0;   // the address asked last
    int m_gapRequests = 0;

    bb::EventQueue<DriverNotice> m_notices;
    int m_sent = 0;
    int m_repeats = 0;
    int m_bad = 0;
    std::size_t m_droppedSeen = 0;  // the reader's dropped bytes already judged
};

}  // namespace tolvik
