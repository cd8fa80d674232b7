// SlaveMachine is the class 1 master's state of every slave it serves, one DP state
// machine per slave. Opening a slave runs Slave_Diag, Get_Cfg (when the record
// brings no configuration), Set_Prm, Chk_Cfg and Slave_Diag again, then
// Data_Exchange every cycle, reading the diagnosis whenever the slave answers with
// high priority. A slave that stops answering or leaves data exchange is
// parameterized anew. Closing releases the slave with Set_Prm Unlock_Req.
//
// It sends on the FdlLink it is given and takes the outcome of each of its requests
// from its owner (onAnswer). The end of an open or a close comes out as a
// SlaveJobEnded that the owner takes; the records it keeps are what the driver's
// read and write calls copy. Engine shape: time passed in, the next due asked.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "common/core/engine.h"
#include "profibus/core/dp_services.h"
#include "profibus/core/driver_records.h"
#include "profibus/core/fdl_link.h"

namespace tolvik {

// An open or close job has ended: its type and ID, its code, and for every job
// that reached the slave, the record as it then stood.
struct SlaveJobEnded {
    std::uint32_t type = 0;  // TDPAsyncResult::kJobOpen or kJobClose
    std::uint16_t id = 0;
    std::uint8_t code = 0;
    std::optional<TDPSlave> data;
};

class SlaveMachine {
public:
    // Which steps may start: a slave's parameterizing and release come before
    // anything else on the line, its cyclic exchange after everything else.
    enum class Steps { SetUpAndRelease, Any };

    SlaveMachine(FdlLink& link, DriverTiming timing) : m_link(link), m_timing(timing) {}

    // Why `record` cannot be opened at `address` (DP_SLAVE_OPEN, DP_BAD_LENGTH,
    // DP_ILLEGAL_CONFIG), or DP_NO_ERROR. The address itself is the caller's to check.
    std::uint8_t openRefusal(std::uint8_t address, const TDPSlave& record) const;
    // Starts opening: the open job `job` ends with a SlaveJobEnded.
    void open(std::uint8_t address, const TDPSlave& record, std::uint16_t job, Millis now);
    // Open, and no close asked for yet.
    bool closable(std::uint8_t address) const;
    // Asks for a closable slave's release: the close job `job` ends with a SlaveJobEnded.
    void close(std::uint8_t address, std::uint16_t job, Millis now);
    // The driver's read and write calls: DP_NO_ERROR, DP_SLAVE_NOT_OPEN, or
    // DP_BAD_LENGTH for outputs of another length than the slave's.
    std::uint8_t read(std::uint8_t address, TDPSlave& record, bool clearNewDiag);
    std::uint8_t write(std::uint8_t address, const TDPSlave& record);

    // Puts the next due step of a slave on the line; false when none is due.
    bool startStep(Steps which, Millis now);
    // The outcome of a request sent for slave `address`.
    void onAnswer(std::uint8_t address, const std::optional<fdl::Telegram>& answer, Millis now);
    // The line is gone: every slave stops answering, its open or close job ends
    // with DP_CONVERTER_FAILED.
    void onLinkLost();
    // When the next step of any slave is due.
    std::optional<Millis> nextDue() const;
    void clear() { m_slaves.clear(); }

    std::optional<SlaveJobEnded> takeJobEnded() { return m_ended.take(); }

private:
    enum class Phase { Diag, GetCfg, Prm, Cfg, CheckDiag, Exchange, ExchangeDiag, Unlock };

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

    void sendStep(Slave& s, Millis now);
    dp::PrmData prmData(const Slave& s) const;
    void diagnosisAnswer(Slave& s, const fdl::Telegram& a, Millis now);
    void configurationAnswer(Slave& s, const fdl::Telegram& a, Millis now);
    void exchangeAnswer(Slave& s, const fdl::Telegram& a, Millis now);
    void takeDiagnosis(Slave& s, bb::ByteSpan du);
    void released(Slave& s);
    void lost(Slave& s, Millis now);
    void restart(Slave& s, Millis now);
    void finishOpen(Slave& s, std::uint8_t code);
    void ended(std::uint32_t type, std::uint16_t id, std::uint8_t code, const TDPSlave* data);
    Slave* find(std::uint8_t address);

    FdlLink& m_link;
    DriverTiming m_timing;
    std::map<std::uint8_t, Slave> m_slaves;
    bb::EventQueue<SlaveJobEnded> m_ended;
};

}  // namespace tolvik
