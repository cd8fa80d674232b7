/*
 * Simulates one DP slave's side of the bus. onRequest filters telegrams by address, answers
 * repeats from the stored last answer, keeps the holding master's watchdog running, and hands the
 * rest to dispatch, which routes by DSAP to one handler per service. Set_Prm, Chk_Cfg and
 * Data_Exchange move m_state from WaitPrm through WaitCfg to DataExchange, and toWaitPrm and
 * onTime drop it back. The fault flags, m_master and m_diagWaiting are shared by these handlers
 * and read back by diagnosis. DPV1 requests end in recordService, which reads and writes the
 * records map held in m_settings.
 */
#include "profibus/core/dp_slave.h"

#include <algorithm>

namespace tolvik {

namespace {
namespace fc = fdl::fc;
// Room left for extended diagnosis after the six standard octets: 244 - 6 = 238 bytes.
constexpr std::size_t kMaxExtDiag = dp::kMaxDiagLength - dp::kStdDiagSize;
}  // namespace

DpSlave::DpSlave(SlaveSettings settings) : m_settings(std::move(settings))
{
    // There is at most one connection slot per connection SAP 0..48, so 49 slots; a setting of 60
    // gives 49 slots and a negative one gives none.
    m_c2.resize(std::size_t(std::clamp(m_settings.maxC2Connections, 0, int(dp::kSapMsac2Highest) + 1)));
    if (!m_settings.configurations.empty())
        m_cfg = m_settings.configurations.front();
}

bool DpSlave::setInputs(bb::ByteSpan bytes)
{
    // Shorter input is written over the start of the buffer and the rest is kept; only the
    // configured number of input bytes is ever sent.
    if (bytes.size() > m_inputs.size())
        return false;
    std::copy(bytes.begin(), bytes.end(), m_inputs.begin());
    return true;
}

void DpSlave::setExtDiag(bb::ByteSpan bytes)
{
    // Cut to 238 bytes so the diagnosis DU stays within 244.
    m_extDiag.assign(bytes.begin(), bytes.begin() + std::ptrdiff_t(std::min(bytes.size(), kMaxExtDiag)));
    m_diagWaiting = true;
}

void DpSlave::clearExtDiag()
{
    m_extDiag.clear();
    m_diagWaiting = true;
}

void DpSlave::setRecord(std::uint8_t slot, std::uint8_t index, bb::Bytes bytes)
{
    // Creates the record or replaces it; longer data is cut to the DPV1 data limit.
    if (bytes.size() > dpv1::kMaxData)
        bytes.resize(dpv1::kMaxData);
    m_settings.records[{slot, index}] = std::move(bytes);
}

int DpSlave::openC2Connections() const
{
    return int(std::count_if(m_c2.begin(), m_c2.end(), [](const C2Connection& c) { return c.open; }));
}

dp::Diagnosis DpSlave::diagnosis(std::uint8_t requester) const
{
    namespace d = dp::diag;
    dp::Diagnosis g;
    std::uint8_t s1 = 0;
    if (m_state != State::DataExchange)
        s1 |= d::kStationNotReady;
    if (m_cfgFault)
        s1 |= d::kCfgFault;
    if (!m_extDiag.empty())
        s1 |= d::kExtDiag;
    if (m_notSupported)
        s1 |= d::kNotSupported;
    if (m_prmFault)
        s1 |= d::kPrmFault;
    if (lockedByOther(requester))
        s1 |= d::kMasterLock;
    std::uint8_t s2 = d::kAlwaysOne;
    if (m_state == State::WaitPrm)
        s2 |= d::kPrmReq;
    if (m_wdMs)
        s2 |= d::kWdOn;
    // Octet 3 stays zero, and octet 4 holds 0xFF until a master takes the slave. An Ident_Number
    // of 0x2079 goes out as 0x20, 0x79.
    g.octets = {s1, s2, 0, m_master, std::uint8_t(m_settings.identNumber >> 8),
                std::uint8_t(m_settings.identNumber)};
    std::copy(m_extDiag.begin(), m_extDiag.end(), g.ext.begin());
    g.extLength = std::uint8_t(m_extDiag.size());
    return g;
}

std::optional<fdl::Telegram> DpSlave::onRequest(const fdl::Telegram& rq, Millis now)
{
    // Only requests addressed to this station are taken; a short acknowledgement or an SD4 is
    // never treated as one.
    if (rq.kind == fdl::Kind::ShortAck || rq.kind == fdl::Kind::Sd4 || !rq.isRequest())
        return std::nullopt;
    if (rq.da != m_settings.address)
        return std::nullopt;
    const std::uint8_t fn = rq.function();
    // A master's GAP update asks every address for its station type; the answer is
    // outside the frame count sequence and changes no state.
    if (fn == fc::kFdlStatus && rq.kind == fdl::Kind::Sd1)
        return answer(rq, fc::kSlaveStation | fc::kOk, {});
    const bool wantsAnswer = fn == fc::kSrdHigh || fn == fc::kSrdLow || fn == fc::kSdaLow || fn == fc::kSdaHigh;
    // A repeat is a telegram from the same sender with FCV set and the same FCB as the stored
    // request. After an FC with FCB=1, a retry with FCB=1 gets the stored answer and is not
    // executed, while a next request with FCB=0 is executed.
    if ((rq.fc & fc::kFcv) && m_lastAnswer && rq.sa == m_lastRequester &&
        ((rq.fc ^ m_lastFc) & fc::kFcb) == 0)
        return m_lastAnswer;  // the master did not get our answer: the same again
    // Any telegram from the master holding the slave keeps its watchdog running.
    if (m_watchdog.armed() && rq.sa == m_master)
        armWatchdog(now);
    // Every request is executed, but only SRD and SDA functions get an answer. The result of any
    // other function is dropped and the repeat state stays as it was.
    std::optional<fdl::Telegram> a = dispatch(rq, now);
    if (!wantsAnswer)
        return std::nullopt;
    m_lastFc = rq.fc;
    m_lastRequester = rq.sa;
    m_lastAnswer = a;
    return a;
}

std::optional<fdl::Telegram> DpSlave::dispatch(const fdl::Telegram& rq, Millis now)
{
    // A telegram without a DSAP is Data_Exchange, the only service on the default SAP.
    if (!rq.hasDsap)
        return dataExchange(rq);
    switch (rq.dsap) {
    case dp::kSapSlaveDiag:
        return slaveDiag(rq);
    case dp::kSapSetPrm:
        return setPrm(rq, now);
    case dp::kSapChkCfg:
        return chkCfg(rq);
    case dp::kSapGetCfg:
        return getCfg(rq);
    case dp::kSapMsac2Initiate:
        return m_settings.dpv1 ? initiate(rq) : noService(rq);
    case dp::kSapMsac1:
        return m_settings.dpv1 ? c1Request(rq) : noService(rq);
    default:
        // Any other SAP is a class 2 connection, matched on both the connection SAP and the master
        // that opened it.
        for (C2Connection& c : m_c2)
            if (c.open && c.sap == rq.dsap && c.master == rq.sa)
                return c2Request(rq, c);
        return noService(rq);
    }
}

fdl::Telegram DpSlave::answer(const fdl::Telegram& rq, std::uint8_t code, bb::ByteSpan payload)
{
    // Addresses are swapped: the requester becomes the destination and this station the source.
    return fdl::MakeTelegram(rq.sa, m_settings.address, code, payload);
}

fdl::Telegram DpSlave::sapAnswer(const fdl::Telegram& rq, std::uint8_t code, bb::ByteSpan payload)
{
    // The SAPs are swapped too, so the answer goes to the master's SSAP from the SAP it addressed.
    return fdl::MakeSapTelegram(rq.sa, m_settings.address, code, rq.ssap, rq.dsap, payload);
}

fdl::Telegram DpSlave::noService(const fdl::Telegram& rq)
{
    return answer(rq, fc::kNoService, {});
}

std::optional<fdl::Telegram> DpSlave::dataExchange(const fdl::Telegram& rq)
{
    // Only the master that parameterized the slave exchanges data, and only once its configuration
    // has been accepted.
    if (m_state != State::DataExchange || rq.sa != m_master)
        return noService(rq);
    // A wrong output length leaves data exchange, which also zeroes inputs and outputs.
    if (rq.length != m_io.outputs) {
        toWaitPrm("Data_Exchange with " + std::to_string(rq.length) + " output bytes, " +
                  std::to_string(m_io.outputs) + " configured");
        return noService(rq);
    }
    std::copy(rq.payload().begin(), rq.payload().end(), m_outputs.begin());
    if (m_settings.echo) {
        // Echo copies the shorter of the two lengths; with 2 inputs and 4 outputs, the first 2
        // output bytes are copied.
        const std::size_t n = std::size_t(std::min(m_io.inputs, m_io.outputs));
        std::copy_n(m_outputs.begin(), n, m_inputs.begin());
    }
    const std::uint8_t code = m_diagWaiting ? fc::kDataHigh : fc::kDataLow;
    // With no inputs and no diagnosis waiting, a short acknowledgement is the answer. With
    // diagnosis waiting, a high-priority answer goes out even when its payload is empty.
    if (m_io.inputs == 0 && !m_diagWaiting)
        return fdl::MakeShortAck();
    return answer(rq, code, inputs());
}

fdl::Telegram DpSlave::slaveDiag(const fdl::Telegram& rq)
{
    const dp::Diagnosis g = diagnosis(rq.sa);
    std::array<std::uint8_t, dp::kMaxDiagLength> du{};
    std::copy(g.octets.begin(), g.octets.end(), du.begin());
    std::copy(g.extBytes().begin(), g.extBytes().end(), du.begin() + dp::kStdDiagSize);
    // Only the holding master's read clears the waiting flag, so another master's Slave_Diag
    // leaves the high-priority indication in place for the master exchanging data.
    if (rq.sa == m_master)
        m_diagWaiting = false;
    return sapAnswer(rq, fc::kDataLow, bb::ByteSpan(du.data(), dp::kStdDiagSize + g.extLength));
}

fdl::Telegram DpSlave::setPrm(const fdl::Telegram& rq, Millis now)
{
    // Every path answers with the same short acknowledgement; the outcome shows only in the state
    // and the diagnosis.
    const fdl::Telegram ack = fdl::MakeShortAck();
    // Another master's Set_Prm changes nothing while one master holds the slave.
    if (lockedByOther(rq.sa)) {
        say("Set_Prm from master " + std::to_string(rq.sa) + " ignored: locked by master " +
            std::to_string(m_master));
        return ack;
    }
    const std::optional<dp::PrmData> p = dp::ReadPrm(rq.payload());
    if (!p) {
        m_prmFault = true;
        toWaitPrm("Set_Prm too short");
        return ack;
    }
    const bool lock = (p->stationStatus & dp::prm::kLockReq) != 0;
    const bool unlock = (p->stationStatus & dp::prm::kUnlockReq) != 0;
    // Unlock without lock releases the slave; with both bits set, the request is handled as a
    // lock.
    if (unlock && !lock) {
        m_master = dp::diag::kNoMaster;
        m_watchdog.clear();
        m_wdMs.reset();
        toWaitPrm("released by master " + std::to_string(rq.sa));
        return ack;
    }
    // Only Ident_Number and the user parameter length are compared, not the user parameter
    // contents.
    m_prmFault = p->identNumber != m_settings.identNumber || p->userPrmLength != m_settings.userPrmLength;
    m_notSupported = (p->stationStatus & (dp::prm::kFreezeReq | dp::prm::kSyncReq)) != 0;
    m_cfgFault = false;
    if (m_prmFault || m_notSupported) {
        toWaitPrm(m_prmFault ? "Set_Prm fault" : "Set_Prm asks for Freeze or Sync: not supported");
        return ack;
    }
    // A successful Set_Prm always ends in WaitCfg, from any state, and re-arms or clears the
    // watchdog according to WD_On.
    m_master = rq.sa;
    m_wdMs = p->watchdogMs();
    if (m_wdMs)
        armWatchdog(now);
    else
        m_watchdog.clear();
    m_state = State::WaitCfg;
    say("Set_Prm from master " + std::to_string(rq.sa) + ", watchdog " +
        (m_wdMs ? std::to_string(*m_wdMs) + " ms" : std::string("off")));
    return ack;
}

fdl::Telegram DpSlave::chkCfg(const fdl::Telegram& rq)
{
    const fdl::Telegram ack = fdl::MakeShortAck();
    // Chk_Cfg counts only in WaitCfg or DataExchange, and only from the holding master.
    if (m_state == State::WaitPrm || rq.sa != m_master)
        return ack;  // not parameterized by this master: ignored
    const bb::ByteSpan cfg = rq.payload();
    const auto& accepted = m_settings.configurations;
    // Accepted means byte-for-byte equal to one of the configurations in the settings, with no
    // more than 244 input or output bytes.
    const bool ok = std::any_of(accepted.begin(), accepted.end(), [&](const bb::Bytes& c) {
        return std::equal(c.begin(), c.end(), cfg.begin(), cfg.end());
    });
    const dp::IoLengths io = dp::CalculateConfig(cfg);
    if (!ok || io.inputs > int(dp::kMaxIoLength) || io.outputs > int(dp::kMaxIoLength)) {
        m_cfgFault = true;
        toWaitPrm("Chk_Cfg fault");
        return ack;
    }
    m_cfgFault = false;
    // The accepted configuration replaces the one Get_Cfg reports, and inputs and outputs restart
    // from zero.
    m_cfg.assign(cfg.begin(), cfg.end());
    m_io = io;
    m_inputs.fill(0);
    m_outputs.fill(0);
    m_state = State::DataExchange;
    m_diagWaiting = true;  // the master reads the diagnosis before it exchanges data
    say("Chk_Cfg ok: " + std::to_string(io.inputs) + " bytes in, " + std::to_string(io.outputs) +
        " bytes out; data exchange");
    return ack;
}

fdl::Telegram DpSlave::getCfg(const fdl::Telegram& rq)
{
    // Reports the first configuration from the settings until a Chk_Cfg is accepted, then the last
    // accepted one, which is kept even after a later fault.
    return sapAnswer(rq, fc::kDataLow, m_cfg);
}

fdl::Telegram DpSlave::initiate(const fdl::Telegram& rq)
{
    const dpv1::Message m = dpv1::ParseMessage(rq.payload(), false);
    if (m.kind != dpv1::Message::Kind::Initiate) {
        const dpv1::Pdu e = dpv1::ErrorAnswer(dpv1::kFnInitiate, dpv1::kErrorDecodeDpv1, dpv1::err::kInvalidParameter, 0);
        return sapAnswer(rq, fc::kDataLow, e.span());
    }
    // A free connection SAP, counted down from 48.
    for (std::size_t i = 0; i < m_c2.size(); ++i) {
        C2Connection& c = m_c2[i];
        if (c.open)
            continue;
        // Slot i takes SAP 48 - i, so the first slot gets 48 and the second 47; the slot also
        // records the master and its SAP.
        c = C2Connection{true, std::uint8_t(dp::kSapMsac2Highest - i), rq.sa, rq.ssap};
        dpv1::InitiateFields f = m.initiate;
        f.maxLenDataUnit = std::uint8_t(4 + dpv1::kMaxData);
        f.features1 = 1;
        f.features2 = 0;
        // Source and destination fields are swapped, so the answer describes the slave as the
        // source side.
        std::swap(f.sType, f.dType);
        std::swap(f.sLen, f.dLen);
        std::swap(f.sAddr, f.dAddr);
        const dpv1::Pdu a = dpv1::InitiateAnswer(f);
        say("class 2 connection from master " + std::to_string(rq.sa) + " on SAP " + std::to_string(c.sap));
        // The answer comes from the connection's SAP: the master addresses it there from now on.
        return fdl::MakeSapTelegram(rq.sa, m_settings.address, fc::kDataLow, rq.ssap, c.sap, a.span());
    }
    // When every slot is open, the Initiate is refused as resource unavailable.
    const dpv1::Pdu e = dpv1::ErrorAnswer(dpv1::kFnInitiate, dpv1::kErrorDecodeDpv1, dpv1::err::kResourceUnavailable, 0);
    return sapAnswer(rq, fc::kDataLow, e.span());
}

fdl::Telegram DpSlave::c2Request(const fdl::Telegram& rq, C2Connection& c)
{
    const dpv1::Message m = dpv1::ParseMessage(rq.payload(), false);
    // An Abort frees the slot, which a later Initiate can reuse.
    if (m.kind == dpv1::Message::Kind::Abort) {
        say("class 2 connection on SAP " + std::to_string(c.sap) + " aborted");
        c = C2Connection{};
        return fdl::MakeShortAck();
    }
    if (m.kind == dpv1::Message::Kind::Idle) {
        // Idle is answered in kind without touching any record.
        const dpv1::Pdu idle = dpv1::IdleRequest();
        return sapAnswer(rq, fc::kDataLow, idle.span());
    }
    const dpv1::Pdu a = recordService(m);
    return sapAnswer(rq, fc::kDataLow, a.span());
}

fdl::Telegram DpSlave::c1Request(const fdl::Telegram& rq)
{
    if (m_state != State::DataExchange || rq.sa != m_master)
        return noService(rq);
    const dpv1::Message m = dpv1::ParseMessage(rq.payload(), false);
    // Data transport is accepted only on class 2 connections.
    if (m.kind == dpv1::Message::Kind::Transport) {
        const dpv1::Pdu e = dpv1::ErrorAnswer(m.function, dpv1::kErrorDecodeDpv1, dpv1::err::kInvalidParameter, 0);
        return sapAnswer(rq, fc::kDataLow, e.span());
    }
    const dpv1::Pdu a = recordService(m);
    return sapAnswer(rq, fc::kDataLow, a.span());
}

dpv1::Pdu DpSlave::recordService(const dpv1::Message& m)
{
    using K = dpv1::Message::Kind;
    // Anything other than Read, Write or Data transport, such as an Initiate on an open
    // connection, is refused as an invalid parameter.
    if (m.kind != K::Read && m.kind != K::Write && m.kind != K::Transport)
        return dpv1::ErrorAnswer(m.function, dpv1::kErrorDecodeDpv1, dpv1::err::kInvalidParameter, 0);
    if (m.slot > m_settings.maxSlot)
        return dpv1::ErrorAnswer(m.function, dpv1::kErrorDecodeDpv1, dpv1::err::kInvalidSlot, 0);
    const auto it = m_settings.records.find({m.slot, m.index});
    // Writes never create records; only slot and index pairs already in the map can be read or
    // written.
    if (it == m_settings.records.end())
        return dpv1::ErrorAnswer(m.function, dpv1::kErrorDecodeDpv1, dpv1::err::kInvalidIndex, 0);
    bb::Bytes& record = it->second;
    if (m.kind == K::Read) {
        // A Read returns at most the requested length, so asking for 10 bytes of a 4-byte record
        // gives 4.
        const std::size_t n = std::min<std::size_t>(m.length, record.size());
        return dpv1::DataAnswer(dpv1::kFnRead, m.slot, m.index, bb::ByteSpan(record.data(), n));
    }
    // Write and Data transport replace the whole record, which may change its length.
    record.assign(m.dataBytes().begin(), m.dataBytes().end());
    if (m.kind == K::Write)
        return dpv1::WriteAnswer(m.slot, m.index, m.dataLength);
    // Data transport: the data written is read back as the answer.
    return dpv1::DataAnswer(dpv1::kFnDataTransport, m.slot, m.index, record);
}

void DpSlave::toWaitPrm(const std::string& why)
{
    // Inputs and outputs are zeroed only when data exchange is left. m_master is kept, so the lock
    // stays with its master.
    if (m_state == State::DataExchange) {
        m_outputs.fill(0);  // leaving data exchange: outputs to their safe state
        m_inputs.fill(0);
    }
    m_state = State::WaitPrm;
    m_diagWaiting = true;
    say(why + "; waiting for parameters");
}

void DpSlave::armWatchdog(Millis now)
{
    // Does nothing when Set_Prm has switched the watchdog off.
    if (m_wdMs)
        m_watchdog.arm(now + Millis(*m_wdMs));
}

void DpSlave::onTime(Millis now)
{
    // Acts only once the deadline has passed.
    if (!m_watchdog.due(now))
        return;
    m_watchdog.clear();
    ++m_wdExpiries;
    // Unlike toWaitPrm alone, expiry also releases the slave from its master and forgets the
    // watchdog time.
    m_master = dp::diag::kNoMaster;
    m_wdMs.reset();
    toWaitPrm("watchdog expired");
}

}  // namespace tolvik
