// The DP master driver behind the driver's call contract (DPInit ... DPEDestroyConnection):
// a thin layer that checks each call, keeps the records the contract hands out (the
// finished jobs, the DPV1 results) and the notices it posts, and gives the bus work
// to three pieces: the FDL link (fdl_link.h), the DP state machine of every slave
// (slave_machine.h) and the DPV1 class 2 client (dpv1_client.h). The outcome of each
// request on the link goes to the piece that asked for it.
//
// An engine with no thread, clock or port of its own: the calls return at once, the
// bus work they start runs as onTime()/onReceive() pass time and answers in, and
// finished jobs come out as notices (the message the driver posts to its user).
// The link carries one request at a time; parameterizing and releasing slaves go
// first, then a due GAP request, then DPV1, then the cyclic exchange. Which thread
// calls what, and how a notice becomes a message, is the owner's business; every
// call here is meant to be made from one thread.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>

#include "common/core/bytes.h"
#include "common/core/engine.h"
#include "profibus/core/dp_error_names.h"
#include "profibus/core/dpv1_client.h"
#include "profibus/core/dpv1_services.h"
#include "profibus/core/driver_parameters.h"
#include "profibus/core/driver_records.h"
#include "profibus/core/fdl_link.h"
#include "profibus/core/slave_machine.h"

namespace tolvik {

using bb::Millis;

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
    static constexpr std::uint8_t kMaxSlaveAddress = kMaxStationAddress;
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
    // The link's counters: telegrams sent, repeats after a missing answer, answers
    // that came garbled (FdlLink).
    int telegramsSent() const { return m_link.telegramsSent(); }
    int repeats() const { return m_link.repeats(); }
    int badTelegrams() const { return m_link.badTelegrams(); }
    // A request is on the link waiting for its answer.
    bool awaitingAnswer() const { return m_link.busy(); }
    // The GAP update: what each address answered, and the requests sent so far.
    GapStation gapStation(std::uint8_t address) const { return m_link.gapStation(address); }
    int gapRequests() const { return m_link.gapRequests(); }

private:
    // What a bus call answers before doing anything: DP_NOT_OPEN before DPInit,
    // DP_CONVERTER_FAILED once the link is lost, else DP_NO_ERROR.
    std::uint32_t busRefusal() const;
    // Starts the next request the link may carry.
    void pump(Millis now);
    // Hands the outcome of a request to the piece that asked for it.
    void route(const FdlLink::Outcome& outcome, Millis now);
    // Takes what the pieces finished into the contract's records and notices.
    void collect();
    void post(std::uint32_t wParam, std::uint32_t lParam);
    std::uint16_t nextJobId();
    void resetState();

    FdlBackend& m_backend;
    DriverTiming m_timing;
    FdlLink m_link;
    SlaveMachine m_slaves;
    Dpv1Client m_dpv1;

    bool m_running = false;
    bool m_thread = false;
    bool m_linkLost = false;
    DriverParameters m_params;
    DriverNotice m_notice;  // window, thread and message of DPSetUserMsg
    std::uint32_t m_mask = 0;
    Millis m_now{0};
    bool m_kick = false;  // a pump is due at once

    std::deque<TDPAsyncResult> m_results;
    std::uint16_t m_jobId = 0;
    std::deque<TDPEResult> m_dpeResults;
    bb::EventQueue<DriverNotice> m_notices;
};

}  // namespace tolvik
