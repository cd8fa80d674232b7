#include "profibus/core/dpv1_client.h"

#include <algorithm>

#include "profibus/core/dp_error_names.h"
#include "profibus/core/dpv1_pdu.h"
#include "profibus/core/dpv1_services.h"

namespace tolvik {

namespace {

namespace fc = fdl::fc;

// Abort indication reason when the slave stopped answering a class 2 connection.
constexpr std::uint8_t kReasonNoAnswer = 0x01;

}  // namespace

std::uint32_t Dpv1Client::createConnection()
{
    Connection c;
    c.reference = m_nextReference++;
    m_connections.emplace(c.reference, c);
    return c.reference;
}

bool Dpv1Client::destroyConnection(std::uint32_t reference)
{
    if (!connection(reference))
        return false;
    std::erase_if(m_jobs, [&](const Job& j) {
        return j.reference == reference && !(m_onLine && &j == &m_jobs.front());
    });
    m_connections.erase(reference);
    return true;
}

std::uint8_t Dpv1Client::queue(const TDPERequest& request)
{
    if (!connection(request.reference))
        return DP_GENERIC_ERROR;
    const DpeRequestFields f = ReadDpeRequest(request);
    switch (request.service) {
    case kDpeInitiate:
        if (f.slaveAddress > kMaxStationAddress || f.slaveAddress == m_timing.masterAddress)
            return DP_ILL_ADDRESS;
        break;
    case kDpeRead:
    case kDpeTransport:
        if (f.length > dpv1::kMaxData)
            return DP_BAD_LENGTH;
        break;
    case kDpeAbort: break;
    default: return DP_GENERIC_ERROR;
    }
    m_jobs.push_back(Job{request.reference, request});
    return DP_NO_ERROR;
}

Dpv1Client::Start Dpv1Client::startNext(Millis now)
{
    const Job& job = m_jobs.front();
    Connection* c = connection(job.reference);
    if (!c) {
        m_jobs.pop_front();
        return Start::Settled;
    }
    const DpeRequestFields f = ReadDpeRequest(job.request);
    switch (job.request.service) {
    case kDpeInitiate:
        if (c->initiated)
            return settle(DpeNegative(kDpeInitiateNeg, c->reference, dpv1::kErrorDecodeDpv1,
                                      dpv1::err::kStateConflict, 0));
        c->slave = std::uint8_t(f.slaveAddress);
        sendPdu(*c, dp::kSapMsac2Initiate, dpv1::InitiateRequest(f.initiate).span(), now);
        return Start::OnLine;
    case kDpeRead:
    case kDpeTransport: {
        const bool read = job.request.service == kDpeRead;
        if (!c->initiated)
            return settle(DpeNegative(read ? kDpeReadNeg : kDpeTransportNeg, c->reference, dpv1::kErrorDecodeDpv1,
                                      dpv1::err::kStateConflict, 0));
        const dpv1::Pdu pdu =
            read ? dpv1::ReadRequest(f.slot, f.index, f.length) : dpv1::TransportRequest(f.slot, f.index, f.data);
        sendPdu(*c, c->sap, pdu.span(), now);
        return Start::OnLine;
    }
    case kDpeAbort:
        if (!c->initiated)
            return settle(DpeIndication(kDpeClosedInd, c->reference));
        sendPdu(*c, c->sap, dpv1::AbortRequest(0, 0).span(), now);
        return Start::OnLine;
    }
    return settle(DpeIndication(kDpeFaultInd, c->reference));  // queue() lets no other service in
}

Dpv1Client::Start Dpv1Client::settle(const TDPEResult& r)
{
    m_results.push(r);
    done();
    return Start::Settled;
}

void Dpv1Client::sendPdu(Connection& c, std::uint8_t dsap, bb::ByteSpan pdu, Millis now)
{
    m_onLine = true;
    m_link.request(fdl::MakeSapTelegram(c.slave, m_timing.masterAddress, m_link.frameCount(c.slave).next(), dsap,
                                        dp::kSapMsac2Master, pdu),
                   c.slave, FdlLink::Asker::Dpv1, now);
}

void Dpv1Client::onAnswer(const std::optional<fdl::Telegram>& a, Millis now)
{
    m_onLine = false;
    if (m_jobs.empty())
        return;
    const std::uint32_t service = m_jobs.front().request.service;
    Connection* c = connection(m_jobs.front().reference);
    if (!c) {
        done();
        return;
    }
    if (service == kDpeAbort) {
        // The slave has released the connection, or is gone: closed either way.
        c->initiated = false;
        settle(DpeIndication(kDpeClosedInd, c->reference));
        return;
    }
    if (!a) {
        c->initiated = false;
        settle(DpeAbortIndication(c->reference, true, 0, kReasonNoAnswer, 0));
        return;
    }
    const bool hasData = a->kind != fdl::Kind::ShortAck &&
                         (a->function() == fc::kDataLow || a->function() == fc::kDataHigh) && a->length > 0;
    if (hasData) {
        answered(*c, service, *a);
        done();
        return;
    }
    // Not ready yet (or refused at the FDL): ask again with an empty request.
    const bool refused = a->kind != fdl::Kind::ShortAck && a->function() != fc::kNoData && a->function() != fc::kOk;
    if (refused || ++m_polls > m_timing.dpv1Polls) {
        c->initiated = false;
        settle(DpeAbortIndication(c->reference, true, 0, kReasonNoAnswer, a->function()));
        return;
    }
    sendPdu(*c, service == kDpeInitiate ? dp::kSapMsac2Initiate : c->sap, {}, now);
}

void Dpv1Client::answered(Connection& c, std::uint32_t service, const fdl::Telegram& a)
{
    const dpv1::Message m = dpv1::ParseMessage(a.payload(), true);
    const bool error = m.kind == dpv1::Message::Kind::Error;
    if (service == kDpeInitiate) {
        if (m.kind == dpv1::Message::Kind::Initiate && a.hasSsap) {
            c.initiated = true;
            c.sap = a.ssap;
            m_results.push(DpeInitiateConfirm(c.reference, m.initiate));
        } else if (error && m.function == dpv1::kFnInitiate) {
            m_results.push(DpeNegative(kDpeInitiateNeg, c.reference, m.errorDecode, m.errorCode1, m.errorCode2));
        } else {
            m_results.push(DpeIndication(kDpeFaultInd, c.reference));
        }
        return;
    }
    const bool read = service == kDpeRead;
    const std::uint8_t fn = read ? dpv1::kFnRead : dpv1::kFnDataTransport;
    const auto kind = read ? dpv1::Message::Kind::Read : dpv1::Message::Kind::Transport;
    if (m.kind == kind)
        m_results.push(DpeDataConfirm(read ? kDpeReadPos : kDpeTransportPos, c.reference, m.dataBytes()));
    else if (error && m.function == fn)
        m_results.push(
            DpeNegative(read ? kDpeReadNeg : kDpeTransportNeg, c.reference, m.errorDecode, m.errorCode1, m.errorCode2));
    else
        m_results.push(DpeIndication(kDpeFaultInd, c.reference));
}

void Dpv1Client::done()
{
    m_polls = 0;
    m_onLine = false;
    if (!m_jobs.empty())
        m_jobs.pop_front();
}

void Dpv1Client::onLinkLost()
{
    for (const Job& j : m_jobs) {
        if (Connection* c = connection(j.reference)) {
            c->initiated = false;
            m_results.push(j.request.service == kDpeAbort
                               ? DpeIndication(kDpeClosedInd, c->reference)
                               : DpeAbortIndication(c->reference, true, 0, kReasonNoAnswer, 0));
        }
    }
    m_jobs.clear();
    m_polls = 0;
    m_onLine = false;
}

void Dpv1Client::clear()
{
    m_connections.clear();
    m_jobs.clear();
    m_polls = 0;
    m_onLine = false;
}

Dpv1Client::Connection* Dpv1Client::connection(std::uint32_t reference)
{
    const auto it = m_connections.find(reference);
    return it == m_connections.end() ? nullptr : &it->second;
}

}  // namespace tolvik
