#include "profibus/core/dp_driver.h"

#include <algorithm>
#include <cctype>

#include "profibus/core/dpv1_pdu.h"

namespace tolvik {

namespace {

namespace fc = fdl::fc;

constexpr int kOpenAttempts = 3;
// Abort indication reason when the slave stopped answering a class 2 connection.
constexpr std::uint8_t kReasonNoAnswer = 0x01;

std::uint32_t withJob(std::uint8_t code, std::uint16_t id) { return std::uint32_t(id) << 16 | code; }

bool isHex(std::string_view s)
{
    return !s.empty() && s.size() <= 2 &&
           std::all_of(s.begin(), s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

}  // namespace

std::optional<DriverParameters> ParseDriverParameters(std::string_view text)
{
    DriverParameters p;
    std::vector<std::string_view> fields;
    while (true) {
        const std::size_t comma = text.find(',');
        fields.push_back(text.substr(0, comma));
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    if (fields.size() < 2 || fields[0].empty())
        return std::nullopt;
    p.port = std::string(fields[0]);
    const std::string_view sa = fields[1];
    if (sa.size() < 3 || sa.size() > 5 || sa.substr(0, 2) != "SA" ||
        !std::all_of(sa.begin() + 2, sa.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    p.sa = std::stoi(std::string(sa.substr(2)));
    for (std::size_t i = 2; i < fields.size(); ++i) {
        if (!isHex(fields[i]))
            return std::nullopt;
        p.busParameters.push_back(std::uint8_t(std::stoi(std::string(fields[i]), nullptr, 16)));
    }
    return p;
}

DpDriver::DpDriver(FdlBackend& link, DriverTiming timing) : m_link(link), m_timing(timing) {}

// ---- the call contract ------------------------------------------------------

std::uint32_t DpDriver::DPInit(std::string_view backend, std::string_view parameters)
{
    if (m_running)
        return DP_CALLED_TWICE;
    if (backend != "fdlrs")
        return DP_FDL_LOAD_FAILED;
    const std::optional<DriverParameters> p = ParseDriverParameters(parameters);
    if (!p)
        return DP_OPEN_FAILED;
    if (!m_link.openBackend(*p))
        return DP_CONVERTER_FAILED;
    m_params = *p;
    m_running = true;
    return DP_NO_ERROR;
}

std::uint32_t DpDriver::DPSetUserMsg(std::uintptr_t window, std::uint32_t threadId, std::uint32_t message,
                                     std::uint32_t mask)
{
    if (!m_running)
        return DP_NOT_OPEN;
    m_notice.window = window;
    m_notice.threadId = threadId;
    m_notice.message = message;
    m_mask = mask;
    return DP_NO_ERROR;
}

std::uint32_t DpDriver::DPEnableCommThread(std::uint32_t enable)
{
    if (!m_running)
        return DP_NOT_OPEN;
    if (enable && m_thread)
        return DP_THREAD_ENABLED;
    m_thread = enable != 0;
    m_kick = true;
    return DP_NO_ERROR;
}

std::uint32_t DpDriver::DPOpenSlave(std::uint32_t address, const TDPSlave& record, std::uint32_t)
{
    if (const std::uint32_t refused = busRefusal(); refused != DP_NO_ERROR)
        return refused;
    if (!m_thread)
        return DP_NO_THREAD_ENABLED;
    if (address > kMaxSlaveAddress || address == m_timing.masterAddress)
        return DP_ILL_ADDRESS;
    if (m_slaves.count(std::uint8_t(address)))
        return DP_SLAVE_OPEN;
    if (record.userPrmCount > dp::kMaxUserPrmLength)
        return DP_BAD_LENGTH;
    const dp::IoLengths io = dp::CalculateConfig(record.configuration());
    if (record.cfgCount > dp::kMaxCfgLength || io.inputs > int(dp::kMaxIoLength) ||
        io.outputs > int(dp::kMaxIoLength))
        return DP_ILLEGAL_CONFIG;
    Slave s;
    s.address = std::uint8_t(address);
    s.record = record;
    s.io = io;
    s.record.outputLength = std::uint8_t(io.outputs);
    s.record.inputLength = std::uint8_t(io.inputs);
    s.record.outputs.fill(0);
    s.record.inputs.fill(0);
    s.record.slaveAnswers = 0;
    s.record.dataExchange = 0;
    s.due = m_now;
    s.openJob = nextJobId();
    m_frameCount[address].restart();
    const std::uint16_t id = s.openJob;
    m_slaves.emplace(s.address, std::move(s));
    m_kick = true;
    return withJob(DP_INCOMPLETE, id);
}

std::uint32_t DpDriver::DPCloseSlave(std::uint32_t address)
{
    if (const std::uint32_t refused = busRefusal(); refused != DP_NO_ERROR)
        return refused;
    if (address > kMaxSlaveAddress)
        return DP_ILL_ADDRESS;
    Slave* s = slave(address);
    if (!s || s->closeJob)
        return DP_SLAVE_NOT_OPEN;
    s->closeJob = nextJobId();
    if (!s->openJob)
        s->due = std::min(s->due, m_now);  // no need to wait for the next cycle
    m_kick = true;
    return withJob(DP_INCOMPLETE, s->closeJob);
}

std::uint32_t DpDriver::DPGetAsyncResult(TDPAsyncResult& result)
{
    if (!m_running)
        return DP_NOT_OPEN;
    if (m_results.empty())
        return DP_NORESULT;
    result = m_results.front();
    m_results.pop_front();
    return DP_NO_ERROR;
}

std::uint32_t DpDriver::DPReadSlaveData(std::uint32_t address, TDPSlave& record, std::uint32_t clearNewDiag)
{
    if (const std::uint32_t refused = busRefusal(); refused != DP_NO_ERROR)
        return refused;
    if (address > kMaxSlaveAddress)
        return DP_ILL_ADDRESS;
    Slave* s = slave(address);
    if (!s)
        return DP_SLAVE_NOT_OPEN;
    record = s->record;
    if (clearNewDiag)
        s->record.newDiag = 0;
    return DP_NO_ERROR;
}

std::uint32_t DpDriver::DPWriteSlaveData(std::uint32_t address, const TDPSlave& record)
{
    if (const std::uint32_t refused = busRefusal(); refused != DP_NO_ERROR)
        return refused;
    if (address > kMaxSlaveAddress)
        return DP_ILL_ADDRESS;
    Slave* s = slave(address);
    if (!s)
        return DP_SLAVE_NOT_OPEN;
    if (record.outputLength != s->record.outputLength)
        return DP_BAD_LENGTH;
    s->record.outputs = record.outputs;
    return DP_NO_ERROR;
}

std::uint32_t DpDriver::DPExit()
{
    if (m_running)
        m_link.closeBackend();
    resetState();
    return DP_NO_ERROR;
}

std::uint32_t DpDriver::busRefusal() const
{
    if (!m_running)
        return DP_NOT_OPEN;
    return m_linkLost ? DP_CONVERTER_FAILED : DP_NO_ERROR;
}

std::uint32_t DpDriver::DPECreateConnection(std::uint32_t& reference)
{
    if (!m_running)
        return DP_NOT_OPEN;
    DpeConnection c;
    c.reference = m_nextReference++;
    m_connections.emplace(c.reference, c);
    reference = c.reference;
    return DP_NO_ERROR;
}

std::uint32_t DpDriver::DPESendRequest(const TDPERequest& request)
{
    if (const std::uint32_t refused = busRefusal(); refused != DP_NO_ERROR)
        return refused;
    if (!m_thread)
        return DP_NO_THREAD_ENABLED;
    if (!connection(request.reference))
        return DP_GENERIC_ERROR;
    const DpeRequestFields f = ReadDpeRequest(request);
    switch (request.service) {
    case kDpeInitiate:
        if (f.slaveAddress > kMaxSlaveAddress || f.slaveAddress == m_timing.masterAddress)
            return DP_ILL_ADDRESS;
        break;
    case kDpeRead:
        if (f.length > dpv1::kMaxData)
            return DP_BAD_LENGTH;
        break;
    case kDpeTransport:
        if (f.length > dpv1::kMaxData)
            return DP_BAD_LENGTH;
        break;
    case kDpeAbort:
        break;
    default:
        return DP_GENERIC_ERROR;
    }
    m_dpeJobs.push_back(DpeJob{request.reference, request});
    m_kick = true;
    return DP_NO_ERROR;
}

std::uint32_t DpDriver::DPEReadResult(TDPEResult& result)
{
    if (!m_running)
        return DP_NOT_OPEN;
    if (m_dpeResults.empty())
        return DP_NORESULT;
    result = m_dpeResults.front();
    m_dpeResults.pop_front();
    return DP_NO_ERROR;
}

std::uint32_t DpDriver::DPEDestroyConnection(std::uint32_t reference)
{
    if (!m_running)
        return DP_NOT_OPEN;
    if (!connection(reference))
        return DP_GENERIC_ERROR;
    // Requests of the connection that have not gone out go with it; one on the
    // link ends when its answer (or silence) comes and finds no connection.
    const bool inFlight = m_tx && m_tx->forDpe && !m_dpeJobs.empty();
    std::erase_if(m_dpeJobs, [&](const DpeJob& j) {
        return j.reference == reference && !(inFlight && &j == &m_dpeJobs.front());
    });
    m_connections.erase(reference);
    return DP_NO_ERROR;
}

// ---- time and the link --------------------------------------------------------

void DpDriver::onReceive(bb::ByteSpan bytes, Millis now)
{
    m_now = std::max(m_now, now);
    m_reader.feed(bytes, [&](const fdl::Telegram& t) { onTelegram(t, now); });
    pump(now);
}

void DpDriver::onLinkLost()
{
    if (!m_running || m_linkLost)
        return;
    m_linkLost = true;
    m_tx.reset();
    m_txSlave.reset();
    m_reader.reset();
    std::vector<std::uint8_t> gone;
    for (auto& [address, s] : m_slaves) {
        s.record.slaveAnswers = 0;
        s.record.dataExchange = 0;
        if (s.openJob || s.closeJob)
            gone.push_back(address);
    }
    for (std::uint8_t address : gone) {
        Slave& s = m_slaves.at(address);
        if (s.openJob) {
            finishOpen(s, DP_CONVERTER_FAILED);  // also ends a close asked for meanwhile
            continue;
        }
        const TDPSlave data = s.record;
        const std::uint16_t job = s.closeJob;
        m_slaves.erase(address);
        finishJob(TDPAsyncResult::kJobClose, job, DP_CONVERTER_FAILED, &data);
    }
    for (const DpeJob& j : m_dpeJobs) {
        if (DpeConnection* c = connection(j.reference)) {
            c->initiated = false;
            dpeResult(j.request.service == kDpeAbort ? DpeIndication(kDpeClosedInd, c->reference)
                                                     : DpeAbortIndication(c->reference, true, 0, kReasonNoAnswer, 0));
        }
    }
    m_dpeJobs.clear();
    m_dpePolls = 0;
}

void DpDriver::onTime(Millis now)
{
    m_now = std::max(m_now, now);
    if (m_tx && m_tx->deadline.due(now))
        onNoAnswer(now);
    pump(now);
}

std::optional<Millis> DpDriver::nextDeadline() const
{
    if (!m_running || m_linkLost)
        return std::nullopt;
    if (m_tx)
        return m_tx->deadline.at();
    if (m_kick || (!m_dpeJobs.empty() && m_thread))
        return m_now;
    std::optional<Millis> first = m_thread ? m_gapDue : std::nullopt;
    for (const auto& [address, s] : m_slaves)
        if (!first || s.due < *first)
            first = s.due;
    return first;
}

void DpDriver::pump(Millis now)
{
    m_kick = false;
    if (!m_running || !m_thread || m_tx || m_linkLost)
        return;
    // Parameterizing and closing come first, then a due GAP request, then DPV1,
    // then the cyclic exchange.
    for (auto& [address, s] : m_slaves) {
        const bool cyclic = s.phase == Phase::Exchange && !s.closeJob;
        if (!cyclic && s.due <= now && startSlaveStep(s, now))
            return;
    }
    if (startGapRequest(now))
        return;
    if (!m_dpeJobs.empty()) {
        startDpe(now);
        if (m_tx || m_kick)
            return;
    }
    for (auto& [address, s] : m_slaves)
        if (s.due <= now && startSlaveStep(s, now))
            return;
}

std::uint8_t DpDriver::nextGapAddress(std::uint8_t after) const
{
    const int span = int(m_timing.highestStationAddress) + 1;
    for (int step = 1; step <= span; ++step) {
        const auto a = std::uint8_t((after + step) % span);
        if (a != m_timing.masterAddress)
            return a;
    }
    return m_timing.masterAddress;  // no GAP: HSA leaves no other address
}

bool DpDriver::startGapRequest(Millis now)
{
    if (m_timing.gapUpdateMs <= 0)
        return false;
    if (!m_gapDue) {
        m_gapDue = now + Millis(m_timing.gapUpdateMs);
        m_gapAddress = m_timing.masterAddress;
        return false;
    }
    if (now < *m_gapDue)
        return false;
    const std::uint8_t next = nextGapAddress(m_gapAddress);
    m_gapDue = now + Millis(m_timing.gapUpdateMs);
    if (next == m_timing.masterAddress)
        return false;
    m_gapAddress = next;
    ++m_gapRequests;
    send(fdl::MakeFdlStatusRequest(next, m_timing.masterAddress), next, false, now);
    m_tx->forGap = true;
    if (m_timing.gapSlotTimeMs > 0)
        m_tx->deadline.arm(now + Millis(m_timing.gapSlotTimeMs));
    return true;
}

void DpDriver::gapAnswer(const std::optional<fdl::Telegram>& a, Millis)
{
    GapStation& g = m_gap[m_gapAddress];
    if (!a) {
        g = GapStation::Absent;
        return;
    }
    if (a->kind != fdl::Kind::Sd1)
        return;  // no status answer: the type stays as it was
    switch (a->fc & fc::kStationType) {
    case fc::kSlaveStation: g = GapStation::Slave; break;
    case fc::kMasterNotReady: g = GapStation::MasterNotReady; break;
    case fc::kMasterReady: g = GapStation::MasterReady; break;
    default: g = GapStation::MasterInRing; break;
    }
}

void DpDriver::send(const fdl::Telegram& t, std::uint8_t station, bool forDpe, Millis now)
{
    Transaction tx;
    tx.frame = fdl::Encode(t);
    tx.station = station;
    tx.forDpe = forDpe;
    tx.tries = 1;
    tx.deadline.arm(now + Millis(m_timing.slotTimeMs));
    m_tx = tx;
    m_reader.reset();
    ++m_sent;
    m_link.sendFrame(m_tx->frame.span());
}

bool DpDriver::startSlaveStep(Slave& s, Millis now)
{
    const std::uint8_t ms = m_timing.masterAddress;
    dp::FrameCount& count = m_frameCount[s.address];
    if (s.closeJob && !s.openJob)
        s.phase = Phase::Unlock;
    m_txSlave = s.address;
    switch (s.phase) {
    case Phase::Diag:
    case Phase::CheckDiag:
    case Phase::ExchangeDiag:
        send(dp::SlaveDiagRequest(s.address, ms, count.next()), s.address, false, now);
        return true;
    case Phase::GetCfg:
        send(dp::GetCfgRequest(s.address, ms, count.next()), s.address, false, now);
        return true;
    case Phase::Prm: {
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
        send(dp::SetPrmRequest(s.address, ms, count.next(), p), s.address, false, now);
        return true;
    }
    case Phase::Cfg:
        send(dp::ChkCfgRequest(s.address, ms, count.next(), s.record.configuration()), s.address, false, now);
        return true;
    case Phase::Exchange:
        send(dp::DataExchangeRequest(s.address, ms, count.next(), s.record.outputBytes()), s.address, false, now);
        return true;
    case Phase::Unlock: {
        dp::PrmData p;
        p.stationStatus = dp::prm::kUnlockReq;
        p.identNumber = s.record.identNumber;
        send(dp::SetPrmRequest(s.address, ms, count.next(), p), s.address, false, now);
        return true;
    }
    }
    m_txSlave.reset();
    return false;
}

void DpDriver::onTelegram(const fdl::Telegram& t, Millis now)
{
    if (!m_tx)
        return;  // nothing asked: not ours
    if (t.kind == fdl::Kind::Sd4 || (t.kind != fdl::Kind::ShortAck &&
                                     (t.isRequest() || t.da != m_timing.masterAddress || t.sa != m_tx->station)))
        return;
    countGarbled(false);  // the telegram itself is still in the reader
    const bool forDpe = m_tx->forDpe;
    const bool forGap = m_tx->forGap;
    m_tx.reset();
    if (forGap) {
        gapAnswer(t, now);
        return;
    }
    if (forDpe) {
        dpeAnswer(t, now);
        return;
    }
    if (m_txSlave) {
        if (Slave* s = slave(*m_txSlave))
            slaveAnswer(*s, t, now);
    }
}

void DpDriver::countGarbled(bool cutShortCounts)
{
    const bool dropped = m_reader.droppedBytes() != m_droppedSeen;
    if (dropped || (cutShortCounts && m_reader.pending() > 0))
        ++m_bad;
    m_droppedSeen = m_reader.droppedBytes();
}

void DpDriver::onNoAnswer(Millis now)
{
    countGarbled(true);
    if (m_tx->tries <= m_timing.retries && !m_tx->forGap) {
        ++m_tx->tries;
        ++m_repeats;
        ++m_sent;
        m_tx->deadline.arm(now + Millis(m_timing.slotTimeMs));
        m_reader.reset();
        m_link.sendFrame(m_tx->frame.span());
        return;
    }
    const bool forDpe = m_tx->forDpe;
    const bool forGap = m_tx->forGap;
    m_tx.reset();
    if (forGap) {
        gapAnswer(std::nullopt, now);
        return;
    }
    if (forDpe) {
        dpeAnswer(std::nullopt, now);
        return;
    }
    if (m_txSlave) {
        if (Slave* s = slave(*m_txSlave))
            slaveAnswer(*s, std::nullopt, now);
    }
}

// ---- the slave's state as the master keeps it ---------------------------------

void DpDriver::slaveAnswer(Slave& s, const std::optional<fdl::Telegram>& a, Millis now)
{
    m_txSlave.reset();
    const std::uint16_t address = s.address;
    if (s.phase == Phase::Unlock) {
        // Released or gone: the master stops serving it either way.
        const TDPSlave data = s.record;
        const std::uint16_t job = s.closeJob;
        m_slaves.erase(std::uint8_t(address));
        finishJob(TDPAsyncResult::kJobClose, job, DP_NO_ERROR, &data);
        return;
    }
    if (!a) {
        lost(s, now);
        return;
    }
    s.record.slaveAnswers = 1;
    const bool ack = a->kind == fdl::Kind::ShortAck;
    const std::uint8_t fn = ack ? fc::kOk : a->function();
    const bool data = !ack && (fn == fc::kDataLow || fn == fc::kDataHigh);
    switch (s.phase) {
    case Phase::Diag:
    case Phase::CheckDiag:
    case Phase::ExchangeDiag: {
        if (!data || !dp::ReadDiagnosis(a->payload())) {
            restart(s, now);
            return;
        }
        takeDiagnosis(s, a->payload());
        const dp::Diagnosis d = *dp::ReadDiagnosis(a->payload());
        if (s.phase == Phase::Diag) {
            if (s.record.identNumber == 0)
                s.record.identNumber = d.identNumber();
            s.phase = s.record.cfgCount == 0 ? Phase::GetCfg : Phase::Prm;
            s.due = now;
            return;
        }
        const std::uint8_t s1 = d.status1();
        const bool prm = s1 & (dp::diag::kPrmFault | dp::diag::kNotSupported | dp::diag::kMasterLock);
        const bool cfg = s1 & dp::diag::kCfgFault;
        if (s.openJob && (prm || cfg)) {
            finishOpen(s, prm && cfg ? DP_CFG_AND_PRM_ERROR : prm ? DP_PRM_ERROR : DP_CFG_ERROR);
            return;
        }
        const bool ready = !(s1 & dp::diag::kStationNotReady) && !(d.status2() & dp::diag::kPrmReq);
        if (!ready) {
            restart(s, now);
            return;
        }
        s.phase = Phase::Exchange;
        s.record.dataExchange = 1;
        s.due = now;
        if (s.openJob)
            finishOpen(s, DP_NO_ERROR);
        return;
    }
    case Phase::GetCfg:
        if (!data || !s.record.setConfiguration(a->payload())) {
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
        return;
    case Phase::Prm:
        s.phase = Phase::Cfg;
        s.due = now;
        return;
    case Phase::Cfg:
        s.phase = Phase::CheckDiag;
        s.due = now;
        return;
    case Phase::Exchange: {
        // Inputs must come with exactly the configured length (none: a short acknowledgement).
        const bb::ByteSpan in = ack ? bb::ByteSpan{} : a->payload();
        if (!(ack || data) || in.size() != std::size_t(s.io.inputs)) {
            s.record.dataExchange = 0;
            restart(s, now);
            return;
        }
        std::copy(in.begin(), in.end(), s.record.inputs.begin());
        s.record.dataExchange = 1;
        if (fn == fc::kDataHigh) {
            s.phase = Phase::ExchangeDiag;
            s.due = now;
        } else {
            s.due = now + Millis(m_timing.cycleMs);
        }
        return;
    }
    case Phase::Unlock:
        return;
    }
}

void DpDriver::takeDiagnosis(Slave& s, bb::ByteSpan du)
{
    const dp::Diagnosis d = *dp::ReadDiagnosis(du);
    const bool changed = !std::equal(d.octets.begin(), d.octets.end(), s.record.diag.begin()) ||
                         !std::ranges::equal(d.extBytes(), s.record.extDiagBytes());
    s.record.diag = d.octets;
    s.record.setExtDiag(d.extBytes());
    if (changed)
        s.record.newDiag = 1;
}

void DpDriver::lost(Slave& s, Millis now)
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
    m_frameCount[s.address].restart();
}

void DpDriver::restart(Slave& s, Millis now)
{
    if (s.openJob && ++s.attempts >= kOpenAttempts) {
        finishOpen(s, DP_GENERIC_ERROR);
        return;
    }
    s.record.dataExchange = 0;
    s.phase = Phase::Diag;
    s.due = now + Millis(s.openJob ? 0 : m_timing.restartMs);
}

void DpDriver::finishOpen(Slave& s, std::uint8_t code)
{
    const std::uint16_t job = s.openJob;
    s.openJob = 0;
    const TDPSlave data = s.record;
    if (code != DP_NO_ERROR) {
        // A failed open leaves the slave closed; a close asked for meanwhile finds nothing.
        const std::uint16_t close = s.closeJob;
        m_slaves.erase(s.address);
        finishJob(TDPAsyncResult::kJobOpen, job, code, &data);
        if (close)
            finishJob(TDPAsyncResult::kJobClose, close, DP_SLAVE_NOT_OPEN, nullptr);
        return;
    }
    finishJob(TDPAsyncResult::kJobOpen, job, code, &data);
}

void DpDriver::finishJob(std::uint32_t type, std::uint16_t id, std::uint8_t code, const TDPSlave* data)
{
    TDPAsyncResult r;
    r.jobType = type;
    r.jobId = id;
    r.result = code;
    if (data)
        r.jobData = Encode(*data);
    m_results.push_back(r);
    if (m_mask & kNotifyJob) {
        DriverNotice n = m_notice;
        n.wParam = kNotifyJob;
        n.lParam = id;
        m_notices.push(n);
    }
}

// ---- DPV1 class 2 -------------------------------------------------------------

void DpDriver::startDpe(Millis now)
{
    DpeJob& job = m_dpeJobs.front();
    DpeConnection* c = connection(job.reference);
    if (!c) {
        m_dpeJobs.pop_front();
        m_kick = true;
        return;
    }
    const DpeRequestFields f = ReadDpeRequest(job.request);
    const std::uint8_t ms = m_timing.masterAddress;
    dpv1::Pdu pdu;
    std::uint8_t dsap = c->sap;
    switch (job.request.service) {
    case kDpeInitiate:
        if (c->initiated) {
            dpeResult(DpeNegative(kDpeInitiateNeg, c->reference, dpv1::kErrorDecodeDpv1,
                                  dpv1::err::kStateConflict, 0));
            dpeDone();
            return;
        }
        c->slave = std::uint8_t(f.slaveAddress);
        pdu = dpv1::InitiateRequest(f.initiate);
        dsap = dp::kSapMsac2Initiate;
        break;
    case kDpeRead:
    case kDpeTransport:
        if (!c->initiated) {
            const std::uint32_t type = job.request.service == kDpeRead ? kDpeReadNeg : kDpeTransportNeg;
            dpeResult(DpeNegative(type, c->reference, dpv1::kErrorDecodeDpv1, dpv1::err::kStateConflict, 0));
            dpeDone();
            return;
        }
        pdu = job.request.service == kDpeRead ? dpv1::ReadRequest(f.slot, f.index, f.length)
                                              : dpv1::TransportRequest(f.slot, f.index, f.data);
        break;
    case kDpeAbort:
        if (!c->initiated) {
            dpeResult(DpeIndication(kDpeClosedInd, c->reference));
            dpeDone();
            return;
        }
        pdu = dpv1::AbortRequest(0, 0);
        break;
    }
    m_txSlave.reset();
    send(fdl::MakeSapTelegram(c->slave, ms, m_frameCount[c->slave].next(), dsap, dp::kSapMsac2Master, pdu.span()),
         c->slave, true, now);
}

void DpDriver::dpeAnswer(const std::optional<fdl::Telegram>& a, Millis now)
{
    DpeJob& job = m_dpeJobs.front();
    DpeConnection* c = connection(job.reference);
    if (!c) {
        dpeDone();
        return;
    }
    const std::uint32_t service = job.request.service;
    if (service == kDpeAbort) {
        // The slave has released the connection, or is gone: closed either way.
        c->initiated = false;
        dpeResult(DpeIndication(kDpeClosedInd, c->reference));
        dpeDone();
        return;
    }
    if (!a) {
        c->initiated = false;
        dpeResult(DpeAbortIndication(c->reference, true, 0, kReasonNoAnswer, 0));
        dpeDone();
        return;
    }
    const bool hasData = a->kind != fdl::Kind::ShortAck &&
                         (a->function() == fc::kDataLow || a->function() == fc::kDataHigh) && a->length > 0;
    if (!hasData) {
        // Not ready yet (or refused at the FDL): ask again with an empty request.
        const bool refused = a->kind != fdl::Kind::ShortAck && a->function() != fc::kNoData && a->function() != fc::kOk;
        if (refused || ++m_dpePolls > m_timing.dpv1Polls) {
            c->initiated = false;
            dpeResult(DpeAbortIndication(c->reference, true, 0, kReasonNoAnswer, a->function()));
            dpeDone();
            return;
        }
        const std::uint8_t dsap = service == kDpeInitiate ? dp::kSapMsac2Initiate : c->sap;
        send(fdl::MakeSapTelegram(c->slave, m_timing.masterAddress, m_frameCount[c->slave].next(), dsap,
                                  dp::kSapMsac2Master),
             c->slave, true, now);
        return;
    }
    const dpv1::Message m = dpv1::ParseMessage(a->payload(), true);
    const bool error = m.kind == dpv1::Message::Kind::Error;
    switch (service) {
    case kDpeInitiate:
        if (m.kind == dpv1::Message::Kind::Initiate && a->hasSsap) {
            c->initiated = true;
            c->sap = a->ssap;
            dpeResult(DpeInitiateConfirm(c->reference, m.initiate));
        } else if (error && m.function == dpv1::kFnInitiate) {
            dpeResult(DpeNegative(kDpeInitiateNeg, c->reference, m.errorDecode, m.errorCode1, m.errorCode2));
        } else {
            dpeResult(DpeIndication(kDpeFaultInd, c->reference));
        }
        break;
    case kDpeRead:
    case kDpeTransport: {
        const bool read = service == kDpeRead;
        const std::uint8_t fn = read ? dpv1::kFnRead : dpv1::kFnDataTransport;
        const auto kind = read ? dpv1::Message::Kind::Read : dpv1::Message::Kind::Transport;
        if (m.kind == kind)
            dpeResult(DpeDataConfirm(read ? kDpeReadPos : kDpeTransportPos, c->reference, m.dataBytes()));
        else if (error && m.function == fn)
            dpeResult(DpeNegative(read ? kDpeReadNeg : kDpeTransportNeg, c->reference, m.errorDecode,
                                  m.errorCode1, m.errorCode2));
        else
            dpeResult(DpeIndication(kDpeFaultInd, c->reference));
        break;
    }
    }
    dpeDone();
}

void DpDriver::dpeResult(const TDPEResult& r)
{
    m_dpeResults.push_back(r);
    if (m_mask & kNotifyDpe) {
        DriverNotice n = m_notice;
        n.wParam = kNotifyDpe;
        n.lParam = 0;
        m_notices.push(n);
    }
}

void DpDriver::dpeDone()
{
    m_dpePolls = 0;
    if (!m_dpeJobs.empty())
        m_dpeJobs.pop_front();
    m_kick = true;
}

// ---- helpers ------------------------------------------------------------------

DpDriver::DpeConnection* DpDriver::connection(std::uint32_t reference)
{
    const auto it = m_connections.find(reference);
    return it == m_connections.end() ? nullptr : &it->second;
}

DpDriver::Slave* DpDriver::slave(std::uint32_t address)
{
    const auto it = m_slaves.find(std::uint8_t(address));
    return address > kMaxSlaveAddress || it == m_slaves.end() ? nullptr : &it->second;
}

std::uint16_t DpDriver::nextJobId()
{
    if (++m_jobId == 0)
        ++m_jobId;
    return m_jobId;
}

void DpDriver::resetState()
{
    m_running = false;
    m_thread = false;
    m_linkLost = false;
    m_mask = 0;
    m_notice = DriverNotice{};
    m_kick = false;
    m_slaves.clear();
    m_tx.reset();
    m_txSlave.reset();
    m_reader.reset();
    m_results.clear();
    m_connections.clear();
    m_dpeJobs.clear();
    m_dpeResults.clear();
    m_dpePolls = 0;
    m_gap.fill(GapStation::Unknown);
    m_gapDue.reset();
    for (auto& c : m_frameCount)
        c.restart();
}

}  // namespace tolvik
