// A DP slave as the master sees it on the bus: the DP state machine of IEC 61158
// type 3 (Wait_Prm, Wait_Cfg, Data_Exch) with Slave_Diag, Set_Prm and its watchdog,
// Chk_Cfg against the slave's own configuration, Get_Cfg, Data_Exchange, and DPV1
// class 2 connections (Initiate, Read, Write, Data transport, Abort) plus class 1
// Read and Write. It is the simulated back-end's slave and the serial simulator's.
//
// Requests come in as FDL telegrams with the time; the answer (or nothing) goes
// back at once. The watchdog is a deadline: onTime() expires it. What the slave
// does is narrated as text lines (for the simulator's output). A repeated request
// (FCV set, FCB unchanged) gets the previous answer again without being executed.
//
// Faults a real slave reports in its diagnosis: Prm_Fault for a wrong Ident_Number
// or a user parameter length it does not expect, Not_Supported for Freeze or Sync,
// Cfg_Fault for a configuration it does not accept (and back to Wait_Prm), Master_Lock
// to a master that is not the one holding it. Data_Exchange echoes the outputs into
// the inputs unless echo is switched off. Not modelled: Global_Control (freeze,
// sync, clear), Set_Slave_Add, the DPV1 connection time-out and Idle supervision.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/core/bytes.h"
#include "common/core/engine.h"
#include "profibus/core/dp_services.h"
#include "profibus/core/dpv1_pdu.h"
#include "profibus/core/fdl_telegram.h"

namespace tolvik {

using bb::Millis;

struct SlaveSettings {
    std::uint8_t address = 1;
    std::uint16_t identNumber = 0x2079;
    // Configurations the slave accepts in Chk_Cfg (a modular slave accepts each of
    // its modules); Get_Cfg reports the first until one is accepted.
    std::vector<bb::Bytes> configurations{{0x31}};
    std::uint8_t userPrmLength = 0;
    bool echo = true;
    bool dpv1 = true;
    int maxC2Connections = 1;
    std::uint8_t maxSlot = 1;  // slots 0..maxSlot exist; records by slot and index
    std::map<std::pair<std::uint8_t, std::uint8_t>, bb::Bytes> records{
        {{0, 0}, {0x2A, 0x00, 0x20, 0x79}},
        {{0, 1}, {'N', 'E', 'X', 'I', 'L', 'U', 'S', ' ', 'P', 'B'}},
        {{1, 1}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    };
};

class DpSlave {
public:
    enum class State { WaitPrm, WaitCfg, DataExchange };

    explicit DpSlave(SlaveSettings settings = {});

    // A telegram on the bus; the answer when it is addressed to this slave and
    // wants one.
    std::optional<fdl::Telegram> onRequest(const fdl::Telegram& request, Millis now);
    void onTime(Millis now);
    std::optional<Millis> nextDeadline() const { return m_watchdog.at(); }

    // The operator's hand on the simulated slave.
    void setEcho(bool on) { m_settings.echo = on; }
    bool setInputs(bb::ByteSpan bytes);  // false when longer than the inputs
    // Extended diagnosis on request: Ext_Diag and the bytes until cleared; the next
    // Data_Exchange answer says "diagnosis waiting" (high priority).
    void setExtDiag(bb::ByteSpan bytes);
    void clearExtDiag();
    void setRecord(std::uint8_t slot, std::uint8_t index, bb::Bytes bytes);

    State state() const { return m_state; }
    const SlaveSettings& settings() const { return m_settings; }
    std::uint8_t address() const { return m_settings.address; }
    std::uint8_t masterAddress() const { return m_master; }
    bb::ByteSpan inputs() const { return bb::ByteSpan(m_inputs.data(), std::size_t(m_io.inputs)); }
    bb::ByteSpan outputs() const { return bb::ByteSpan(m_outputs.data(), std::size_t(m_io.outputs)); }
    bb::ByteSpan configuration() const { return m_cfg; }
    std::optional<int> watchdogMs() const { return m_wdMs; }
    int watchdogExpiries() const { return m_wdExpiries; }
    int openC2Connections() const;
    // The diagnosis as `requester` would read it (Master_Lock depends on who asks).
    dp::Diagnosis diagnosis(std::uint8_t requester) const;
    std::optional<std::string> takeLine() { return m_lines.take(); }

private:
    struct C2Connection {
        bool open = false;
        std::uint8_t sap = 0;
        std::uint8_t master = 0;
        std::uint8_t masterSap = 0;
    };

    std::optional<fdl::Telegram> dispatch(const fdl::Telegram& rq, Millis now);
    std::optional<fdl::Telegram> dataExchange(const fdl::Telegram& rq);
    fdl::Telegram slaveDiag(const fdl::Telegram& rq);
    fdl::Telegram setPrm(const fdl::Telegram& rq, Millis now);
    fdl::Telegram chkCfg(const fdl::Telegram& rq);
    fdl::Telegram getCfg(const fdl::Telegram& rq);
    fdl::Telegram initiate(const fdl::Telegram& rq);
    fdl::Telegram c2Request(const fdl::Telegram& rq, C2Connection& c);
    fdl::Telegram c1Request(const fdl::Telegram& rq);
    dpv1::Pdu recordService(const dpv1::Message& m);
    fdl::Telegram answer(const fdl::Telegram& rq, std::uint8_t fc, bb::ByteSpan payload);
    fdl::Telegram sapAnswer(const fdl::Telegram& rq, std::uint8_t fc, bb::ByteSpan payload);
    fdl::Telegram noService(const fdl::Telegram& rq);
    void toWaitPrm(const std::string& why);
    void armWatchdog(Millis now);
    void say(std::string line) { m_lines.push(std::move(line)); }
    bool lockedByOther(std::uint8_t master) const { return m_master != dp::diag::kNoMaster && m_master != master; }

    SlaveSettings m_settings;
    State m_state = State::WaitPrm;
    std::uint8_t m_master = dp::diag::kNoMaster;
    bool m_prmFault = false;
    bool m_cfgFault = false;
    bool m_notSupported = false;
    bool m_diagWaiting = false;
    bb::Bytes m_extDiag;
    std::optional<int> m_wdMs;
    bb::Deadline m_watchdog;
    int m_wdExpiries = 0;
    bb::Bytes m_cfg;
    dp::IoLengths m_io;
    std::array<std::uint8_t, dp::kMaxIoLength> m_inputs{};
    std::array<std::uint8_t, dp::kMaxIoLength> m_outputs{};
    std::vector<C2Connection> m_c2;
    // The last answer and the request it answered, for a repeated request.
    std::optional<fdl::Telegram> m_lastAnswer;
    std::uint8_t m_lastFc = 0;
    std::uint8_t m_lastRequester = 0xFF;
    bb::EventQueue<std::string> m_lines;
};

}  // namespace tolvik
