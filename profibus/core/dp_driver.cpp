#include "profibus/core/dp_driver.h"

#include <algorithm>

namespace tolvik {

namespace {

std::uint32_t withJob(std::uint8_t code, std::uint16_t id) { return std::uint32_t(id) << 16 | code; }

}  // namespace

DpDriver::DpDriver(FdlBackend& link, DriverTiming timing)
    : m_backend(link), m_timing(timing), m_link(link, timing), m_slaves(m_link, timing), m_dpv1(m_link, timing)
{
}

// ---- start and stop ---------------------------------------------------------------

std::uint32_t DpDriver::DPInit(std::string_view backend, std::string_view parameters)
{
    if (m_running)
        return DP_CALLED_TWICE;
    if (backend != "fdlrs")
        return DP_FDL_LOAD_FAILED;
    const std::optional<DriverParameters> p = ParseDriverParameters(parameters);
    if (!p)
        return DP_OPEN_FAILED;
    if (!m_backend.openBackend(*p))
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

std::uint32_t DpDriver::DPExit()
{
    if (m_running)
        m_backend.closeBackend();
    resetState();
    return DP_NO_ERROR;
}

std::uint32_t DpDriver::busRefusal() const
{
    if (!m_running)
        return DP_NOT_OPEN;
    return m_linkLost ? DP_CONVERTER_FAILED : DP_NO_ERROR;
}

// ---- the slaves ----------------------------------------------------------------------

std::uint32_t DpDriver::DPOpenSlave(std::uint32_t address, const TDPSlave& record, std::uint32_t)
{
    if (const std::uint32_t refused = busRefusal(); refused != DP_NO_ERROR)
        return refused;
    if (!m_thread)
        return DP_NO_THREAD_ENABLED;
    if (address > kMaxSlaveAddress || address == m_timing.masterAddress)
        return DP_ILL_ADDRESS;
    if (const std::uint8_t refused = m_slaves.openRefusal(std::uint8_t(address), record); refused != DP_NO_ERROR)
        return refused;
    const std::uint16_t id = nextJobId();
    m_slaves.open(std::uint8_t(address), record, id, m_now);
    m_kick = true;
    return withJob(DP_INCOMPLETE, id);
}

std::uint32_t DpDriver::DPCloseSlave(std::uint32_t address)
{
    if (const std::uint32_t refused = busRefusal(); refused != DP_NO_ERROR)
        return refused;
    if (address > kMaxSlaveAddress)
        return DP_ILL_ADDRESS;
    if (!m_slaves.closable(std::uint8_t(address)))
        return DP_SLAVE_NOT_OPEN;
    const std::uint16_t id = nextJobId();
    m_slaves.close(std::uint8_t(address), id, m_now);
    m_kick = true;
    return withJob(DP_INCOMPLETE, id);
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
    return m_slaves.read(std::uint8_t(address), record, clearNewDiag != 0);
}

std::uint32_t DpDriver::DPWriteSlaveData(std::uint32_t address, const TDPSlave& record)
{
    if (const std::uint32_t refused = busRefusal(); refused != DP_NO_ERROR)
        return refused;
    if (address > kMaxSlaveAddress)
        return DP_ILL_ADDRESS;
    return m_slaves.write(std::uint8_t(address), record);
}

// ---- DPV1 class 2 ------------------------------------------------------------------

std::uint32_t DpDriver::DPECreateConnection(std::uint32_t& reference)
{
    if (!m_running)
        return DP_NOT_OPEN;
    reference = m_dpv1.createConnection();
    return DP_NO_ERROR;
}

std::uint32_t DpDriver::DPESendRequest(const TDPERequest& request)
{
    if (const std::uint32_t refused = busRefusal(); refused != DP_NO_ERROR)
        return refused;
    if (!m_thread)
        return DP_NO_THREAD_ENABLED;
    const std::uint8_t code = m_dpv1.queue(request);
    if (code == DP_NO_ERROR)
        m_kick = true;
    return code;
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
    return m_dpv1.destroyConnection(reference) ? DP_NO_ERROR : DP_GENERIC_ERROR;
}

// ---- time and the link --------------------------------------------------------------

void DpDriver::onReceive(bb::ByteSpan bytes, Millis now)
{
    m_now = std::max(m_now, now);
    if (const std::optional<FdlLink::Outcome> o = m_link.onReceive(bytes, now))
        route(*o, now);
    pump(now);
}

void DpDriver::onTime(Millis now)
{
    m_now = std::max(m_now, now);
    if (const std::optional<FdlLink::Outcome> o = m_link.onTime(now))
        route(*o, now);
    pump(now);
}

void DpDriver::onLinkLost()
{
    if (!m_running || m_linkLost)
        return;
    m_linkLost = true;
    m_link.abandon();
    m_slaves.onLinkLost();
    m_dpv1.onLinkLost();
    collect();
}

std::optional<Millis> DpDriver::nextDeadline() const
{
    if (!m_running || m_linkLost)
        return std::nullopt;
    if (m_link.busy())
        return m_link.nextDeadline();
    if (m_kick || (m_dpv1.hasWork() && m_thread))
        return m_now;
    return bb::Earliest({m_thread ? m_link.gapDue() : std::nullopt, m_slaves.nextDue()});
}

void DpDriver::route(const FdlLink::Outcome& o, Millis now)
{
    switch (o.asker) {
    case FdlLink::Asker::Slave: m_slaves.onAnswer(o.station, o.answer, now); break;
    case FdlLink::Asker::Dpv1: m_dpv1.onAnswer(o.answer, now); break;
    }
    collect();
}

void DpDriver::pump(Millis now)
{
    m_kick = false;
    if (!m_running || !m_thread || m_link.busy() || m_linkLost)
        return;
    if (m_slaves.startStep(SlaveMachine::Steps::SetUpAndRelease, now) || m_link.startGapRequest(now))
        return;
    if (m_dpv1.hasWork()) {
        // A request settled without the bus lets the next one go at once.
        if (m_dpv1.startNext(now) == Dpv1Client::Start::Settled) {
            m_kick = true;
            collect();
        }
        return;
    }
    m_slaves.startStep(SlaveMachine::Steps::Any, now);
}

// ---- the contract's records ----------------------------------------------------------

void DpDriver::collect()
{
    while (std::optional<SlaveJobEnded> e = m_slaves.takeJobEnded()) {
        TDPAsyncResult r;
        r.jobType = e->type;
        r.jobId = e->id;
        r.result = e->code;
        if (e->data)
            r.jobData = Encode(*e->data);
        m_results.push_back(r);
        post(kNotifyJob, e->id);
    }
    while (std::optional<TDPEResult> r = m_dpv1.takeResult()) {
        m_dpeResults.push_back(*r);
        post(kNotifyDpe, 0);
    }
}

void DpDriver::post(std::uint32_t wParam, std::uint32_t lParam)
{
    if (!(m_mask & wParam))
        return;
    DriverNotice n = m_notice;
    n.wParam = wParam;
    n.lParam = lParam;
    m_notices.push(n);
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
    m_link.reset();
    m_results.clear();
    m_dpv1.clear();
    m_dpeResults.clear();
}

}  // namespace tolvik
