#include "profibus/core/slave_machine.h"

#include <algorithm>
#include <array>
#include <vector>

#include "profibus/core/dp_error_names.h"

namespace tolvik {

namespace {

namespace fc = fdl::fc;

constexpr int kOpenAttempts = 3;

}  // namespace

// ---- the driver's calls -------------------------------------------------------

std::uint8_t SlaveMachine::openRefusal(std::uint8_t address, const TDPSlave& record) const
{
    if (m_slaves.count(address))
        return DP_SLAVE_OPEN;
    if (record.userPrmCount > dp::kMaxUserPrmLength)
        return DP_BAD_LENGTH;
    const dp::IoLengths io = dp::CalculateConfig(record.configuration());
    if (record.cfgCount > dp::kMaxCfgLength || io.inputs > int(dp::kMaxIoLength) || io.outputs > int(dp::kMaxIoLength))
        return DP_ILLEGAL_CONFIG;
    return DP_NO_ERROR;
}

void SlaveMachine::open(std::uint8_t address, const TDPSlave& record, std::uint16_t job, Millis now)
{
    Slave s;
    s.address = address;
    s.record = record;
    s.io = dp::CalculateConfig(record.configuration());
    s.record.outputLength = std::uint8_t(s.io.outputs);
    s.record.inputLength = std::uint8_t(s.io.inputs);
    s.record.outputs.fill(0);
    s.record.inputs.fill(0);
    s.record.slaveAnswers = 0;
    s.record.dataExchange = 0;
    s.due = now;
    s.openJob = job;
    m_link.frameCount(address).restart();
    m_slaves.emplace(address, std::move(s));
}

bool SlaveMachine::closable(std::uint8_t address) const
{
    const auto it = m_slaves.find(address);
    return it != m_slaves.end() && !it->second.closeJob;
}

void SlaveMachine::close(std::uint8_t address, std::uint16_t job, Millis now)
{
    Slave* s = find(address);
    if (!s || s->closeJob)
        return;
    s->closeJob = job;
    if (!s->openJob)
        s->due = std::min(s->due, now);  // no need to wait for the next cycle
}

std::uint8_t SlaveMachine::read(std::uint8_t address, TDPSlave& record, bool clearNewDiag)
{
    Slave* s = find(address);
    if (!s)
        return DP_SLAVE_NOT_OPEN;
    record = s->record;
    if (clearNewDiag)
        s->record.newDiag = 0;
    return DP_NO_ERROR;
}

std::uint8_t SlaveMachine::write(std::uint8_t address, const TDPSlave& record)
{
    Slave* s = find(address);
    if (!s)
        return DP_SLAVE_NOT_OPEN;
    if (record.outputLength != s->record.outputLength)
        return DP_BAD_LENGTH;
    s->record.outputs = record.outputs;
    return DP_NO_ERROR;
}

// ---- the steps on the line ----------------------------------------------------

std::optional<Millis> SlaveMachine::nextDue() const
{
    std::optional<Millis> first;
    for (const auto& [address, s] : m_slaves)
        if (!first || s.due < *first)
            first = s.due;
    return first;
}

bool SlaveMachine::startStep(Steps which, Millis now)
{
    for (auto& [address, s] : m_slaves) {
        const bool cyclic = s.phase == Phase::Exchange && !s.closeJob;
        if (which == Steps::SetUpAndRelease && cyclic)
            continue;
        if (s.due <= now) {
            sendStep(s, now);
            return true;
        }
    }
    return false;
}

dp::PrmData SlaveMachine::prmData(const Slave& s) const
{
    dp::PrmData p;
    p.stationStatus = s.record.stationStatus;
    p.wdFact1 = s.record.wdFact1;
    p.wdFact2 = s.record.wdFact2;
    p.minTsdr = s.record.minTsdr;
    p.identNumber = s.record.identNumber;
    p.groupIdent = s.record.groupIdent;
    const bb::ByteSpan user = s.record.userPrmBytes();
    p.userPrmLength = std::uint8_t(std::min(user.size(), dp::kMaxUserPrmLength));
    std::copy_n(user.begin(), p.userPrmLength, p.userPrm.begin());
    return p;
}

void SlaveMachine::sendStep(Slave& s, Millis now)
{
    const std::uint8_t ms = m_timing.masterAddress;
    const std::uint8_t fcb = m_link.frameCount(s.address).next();
    if (s.closeJob && !s.openJob)
        s.phase = Phase::Unlock;
    fdl::Telegram t;
    switch (s.phase) {
    case Phase::Diag:
    case Phase::CheckDiag:
    case Phase::ExchangeDiag: t = dp::SlaveDiagRequest(s.address, ms, fcb); break;
    case Phase::GetCfg: t = dp::GetCfgRequest(s.address, ms, fcb); break;
    case Phase::Prm: t = dp::SetPrmRequest(s.address, ms, fcb, prmData(s)); break;
    case Phase::Cfg: t = dp::ChkCfgRequest(s.address, ms, fcb, s.record.configuration()); break;
    case Phase::Exchange: t = dp::DataExchangeRequest(s.address, ms, fcb, s.record.outputBytes()); break;
    case Phase::Unlock: {
        dp::PrmData p;
        p.stationStatus = dp::prm::kUnlockReq;
        p.identNumber = s.record.identNumber;
        t = dp::SetPrmRequest(s.address, ms, fcb, p);
        break;
    }
    }
    m_link.request(t, s.address, FdlLink::Asker::Slave, now);
}

// ---- the answers ----------------------------------------------------------------

void SlaveMachine::onAnswer(std::uint8_t address, const std::optional<fdl::Telegram>& a, Millis now)
{
    Slave* s = find(address);
    if (!s)
        return;
    if (s->phase == Phase::Unlock) {
        released(*s);  // or gone: the master stops serving it either way
        return;
    }
    if (!a) {
        lost(*s, now);
        return;
    }
    s->record.slaveAnswers = 1;
    switch (s->phase) {
    case Phase::Diag:
    case Phase::CheckDiag:
    case Phase::ExchangeDiag: diagnosisAnswer(*s, *a, now); return;
    case Phase::GetCfg: configurationAnswer(*s, *a, now); return;
    case Phase::Prm:
        s->phase = Phase::Cfg;
        s->due = now;
        return;
    case Phase::Cfg:
        s->phase = Phase::CheckDiag;
        s->due = now;
        return;
    case Phase::Exchange: exchangeAnswer(*s, *a, now); return;
    case Phase::Unlock: return;
    }
}

namespace {

bool CarriesData(const fdl::Telegram& a)
{
    return a.kind != fdl::Kind::ShortAck && (a.function() == fc::kDataLow || a.function() == fc::kDataHigh);
}

}  // namespace

void SlaveMachine::diagnosisAnswer(Slave& s, const fdl::Telegram& a, Millis now)
{
    const std::optional<dp::Diagnosis> d = CarriesData(a) ? dp::ReadDiagnosis(a.payload()) : std::nullopt;
    if (!d) {
        restart(s, now);
        return;
    }
    takeDiagnosis(s, a.payload());
    if (s.phase == Phase::Diag) {
        if (s.record.identNumber == 0)
            s.record.identNumber = d->identNumber();
        s.phase = s.record.cfgCount == 0 ? Phase::GetCfg : Phase::Prm;
        s.due = now;
        return;
    }
    const std::uint8_t s1 = d->status1();
    const bool prm = s1 & (dp::diag::kPrmFault | dp::diag::kNotSupported | dp::diag::kMasterLock);
    const bool cfg = s1 & dp::diag::kCfgFault;
    if (s.openJob && (prm || cfg)) {
        finishOpen(s, prm && cfg ? DP_CFG_AND_PRM_ERROR : prm ? DP_PRM_ERROR : DP_CFG_ERROR);
        return;
    }
    const bool ready = !(s1 & dp::diag::kStationNotReady) && !(d->status2() & dp::diag::kPrmReq);
    if (!ready) {
        restart(s, now);
        return;
    }
    s.phase = Phase::Exchange;
    s.record.dataExchange = 1;
    s.due = now;
    if (s.openJob)
        finishOpen(s, DP_NO_ERROR);
}

void SlaveMachine::configurationAnswer(Slave& s, const fdl::Telegram& a, Millis now)
{
    if (!CarriesData(a) || !s.record.setConfiguration(a.payload())) {
        restart(s, now);
        return;
    }
    s.io = dp::CalculateConfig(s.record.configuration());
    if (s.io.inputs > int(dp::kMaxIoLength) || s.io.outputs > int(dp::kMaxIoLength)) {
        s.record.cfgCount = 0;
        if (s.openJob)
            finishOpen(s, DP_ILLEGAL_CONFIG);
        else
            restart(s, now);
        return;
    }
    s.record.inputLength = std::uint8_t(s.io.inputs);
    s.record.outputLength = std::uint8_t(s.io.outputs);
    s.phase = Phase::Prm;
    s.due = now;
}

void SlaveMachine::exchangeAnswer(Slave& s, const fdl::Telegram& a, Millis now)
{
    // Inputs must come with exactly the configured length (none: a short acknowledgement).
    const bool ack = a.kind == fdl::Kind::ShortAck;
    const bb::ByteSpan in = ack ? bb::ByteSpan{} : a.payload();
    if (!(ack || CarriesData(a)) || in.size() != std::size_t(s.io.inputs)) {
        s.record.dataExchange = 0;
        restart(s, now);
        return;
    }
    std::copy(in.begin(), in.end(), s.record.inputs.begin());
    s.record.dataExchange = 1;
    if (!ack && a.function() == fc::kDataHigh) {
        s.phase = Phase::ExchangeDiag;
        s.due = now;
    } else {
        s.due = now + Millis(m_timing.cycleMs);
    }
}

void SlaveMachine::takeDiagnosis(Slave& s, bb::ByteSpan du)
{
    const dp::Diagnosis d = *dp::ReadDiagnosis(du);
    const bool changed = !std::equal(d.octets.begin(), d.octets.end(), s.record.diag.begin()) ||
                         !std::ranges::equal(d.extBytes(), s.record.extDiagBytes());
    s.record.diag = d.octets;
    s.record.setExtDiag(d.extBytes());
    if (changed)
        s.record.newDiag = 1;
}

// ---- the slave's fate ---------------------------------------------------------------

void SlaveMachine::released(Slave& s)
{
    const TDPSlave data = s.record;
    const std::uint16_t job = s.closeJob;
    m_slaves.erase(s.address);
    ended(TDPAsyncResult::kJobClose, job, DP_NO_ERROR, &data);
}

void SlaveMachine::lost(Slave& s, Millis now)
{
    if (s.openJob) {
        finishOpen(s, DP_SLAVE_NOT_FOUND);
        return;
    }
    s.record.slaveAnswers = 0;
    s.record.dataExchange = 0;
    // What the master reports of a station that is gone.
    const std::array<std::uint8_t, 6> gone{dp::diag::kStationNonExistent, 0, 0, dp::diag::kNoMaster, 0, 0};
    if (!std::equal(gone.begin(), gone.end(), s.record.diag.begin())) {
        s.record.diag = gone;
        s.record.extDiagCount = 0;
        s.record.newDiag = 1;
    }
    s.phase = Phase::Diag;
    s.due = now + Millis(m_timing.restartMs);
    m_link.frameCount(s.address).restart();
}

void SlaveMachine::restart(Slave& s, Millis now)
{
    if (s.openJob && ++s.attempts >= kOpenAttempts) {
        finishOpen(s, DP_GENERIC_ERROR);
        return;
    }
    s.record.dataExchange = 0;
    s.phase = Phase::Diag;
    s.due = now + Millis(s.openJob ? 0 : m_timing.restartMs);
}

void SlaveMachine::finishOpen(Slave& s, std::uint8_t code)
{
    const std::uint16_t job = s.openJob;
    s.openJob = 0;
    const TDPSlave data = s.record;
    if (code != DP_NO_ERROR) {
        // A failed open leaves the slave closed; a close asked for meanwhile finds nothing.
        const std::uint16_t close = s.closeJob;
        m_slaves.erase(s.address);
        ended(TDPAsyncResult::kJobOpen, job, code, &data);
        if (close)
            ended(TDPAsyncResult::kJobClose, close, DP_SLAVE_NOT_OPEN, nullptr);
        return;
    }
    ended(TDPAsyncResult::kJobOpen, job, code, &data);
}

void SlaveMachine::onLinkLost()
{
    std::vector<std::uint8_t> withJobs;
    for (auto& [address, s] : m_slaves) {
        s.record.slaveAnswers = 0;
        s.record.dataExchange = 0;
        if (s.openJob || s.closeJob)
            withJobs.push_back(address);
    }
    for (std::uint8_t address : withJobs) {
        Slave& s = m_slaves.at(address);
        if (s.openJob) {
            finishOpen(s, DP_CONVERTER_FAILED);  // also ends a close asked for meanwhile
            continue;
        }
        const TDPSlave data = s.record;
        const std::uint16_t job = s.closeJob;
        m_slaves.erase(address);
        ended(TDPAsyncResult::kJobClose, job, DP_CONVERTER_FAILED, &data);
    }
}

void SlaveMachine::ended(std::uint32_t type, std::uint16_t id, std::uint8_t code, const TDPSlave* data)
{
    SlaveJobEnded e;
    e.type = type;
    e.id = id;
    e.code = code;
    if (data)
        e.data = *data;
    m_ended.push(std::move(e));
}

SlaveMachine::Slave* SlaveMachine::find(std::uint8_t address)
{
    const auto it = m_slaves.find(address);
    return address > fdl::kMaxAddress || it == m_slaves.end() ? nullptr : &it->second;
}

}  // namespace tolvik
