// The controller's DCP procedures: Identify All and the scan, the Set requests,
// Signal, factory reset, identify by name for Start, and the responses.
#include "profinet/core/controller_engine.h"

namespace holvast {

bool ControllerEngine::beginDcp(DcpJob job, Millis now)
{
    (void)now;
    if (m_dcpJob != DcpJob::None || (m_start != StartStep::None && job != DcpJob::IdentifyByName))
        return false;
    m_dcpJob = job;
    m_dcpResponseFlag = false;
    return true;
}

bool ControllerEngine::scan(Millis now)
{
    if (!beginDcp(DcpJob::Scan, now))
        return false;
    m_devices = {};
    m_deviceCount = 0;
    m_unlistedAnswers = 0;
    m_scanMode = true;
    m_firstInputState = 0;
    push(HolvastEvent::Kind::StatePanel, m_texts.scan);
    line(m_texts.identRequest);
    BuildDcpIdentifyAll(m_frame, m_ownMac, ++m_dcpXid);
    m_port.sendFrame(m_frame.span());
    m_dcpDeadline.arm(now + Millis(m_timing.identifyAllWaitMs));
    return true;
}

bool ControllerEngine::identifyAll(Millis now)
{
    if (!beginDcp(DcpJob::IdentifyAll, now))
        return false;
    BuildDcpIdentifyAll(m_frame, m_ownMac, ++m_dcpXid);
    m_port.sendFrame(m_frame.span());
    m_dcpDeadline.arm(now + Millis(m_timing.identifyAllWaitMs));
    return true;
}

// Only Identify responses end a DCP wait, so the Sets wait their full time and are
// judged by SetResult. It starts as "no answer" (the time-out code): a Set that the
// device never answers must not report the result of an earlier one.
void ControllerEngine::sendSet(DcpJob job, Millis now)
{
    m_setResult = kDcpTimeout;
    m_port.sendFrame(m_frame.span());
    m_dcpJob = job;
    m_dcpDeadline.arm(now + Millis(m_timing.setWaitMs));
}

bool ControllerEngine::setName(const std::string& name, Millis now)
{
    if (name.size() > kMaxStationName || !beginDcp(DcpJob::SetName, now))
        return false;
    BuildDcpSetName(m_frame, m_ownMac, m_selectedDeviceMac, ++m_dcpXid, name);
    sendSet(DcpJob::SetName, now);
    return true;
}

bool ControllerEngine::setIp(std::uint32_t ip, std::uint32_t mask, std::uint32_t gateway, Millis now)
{
    if (!beginDcp(DcpJob::SetIp, now))
        return false;
    BuildDcpSetIp(m_frame, m_ownMac, m_selectedDeviceMac, ++m_dcpXid, ip, mask, gateway);
    sendSet(DcpJob::SetIp, now);
    return true;
}

bool ControllerEngine::signal(Millis now)
{
    if (!beginDcp(DcpJob::Signal, now))
        return false;
    BuildDcpSignal(m_frame, m_ownMac, m_selectedDeviceMac, ++m_dcpXid);
    sendSet(DcpJob::Signal, now);
    return true;
}

bool ControllerEngine::factoryReset(Millis now)
{
    if (!beginDcp(DcpJob::FactoryReset, now))
        return false;
    BuildDcpFactoryReset(m_frame, m_ownMac, m_selectedDeviceMac, ++m_dcpXid);
    sendSet(DcpJob::FactoryReset, now);
    return true;
}

// Start's identify by name: the current DcpXid (Start advanced it once).
void ControllerEngine::identifyByName(Millis now)
{
    m_dcpJob = DcpJob::IdentifyByName;
    m_dcpResponseFlag = false;
    if (!BuildDcpIdentifyByName(m_frame, m_ownMac, m_dcpXid, m_settings.stationName)) {
        m_dcpJob = DcpJob::None;
        nameAnswered(false, now);
        return;
    }
    m_port.sendFrame(m_frame.span());
    m_dcpDeadline.arm(now + Millis(m_timing.identifyByNameWaitMs));
}

void ControllerEngine::parseStoredIntoTarget()
{
    IdentifyRecord rec;
    const ParseNotes notes = ParseIdentify(m_stored.span(), rec);
    for (const std::string& l : notes.lines)
        line(l);
    if (notes.nameCut)
        line("Station name longer than 240 characters: cut");
    m_target.ip = rec.ip;
    m_target.mask = rec.mask;
    m_target.gateway = rec.gateway;
    m_target.deviceId = rec.deviceId;
    m_target.vendorId = rec.vendorId;
}

void ControllerEngine::finishDcp(DcpJob job, int result)
{
    HolvastEvent e{HolvastEvent::Kind::DcpDone};
    switch (job) {
    case DcpJob::IdentifyAll: e.code = int(DcpRequest::IdentifyAll); break;
    case DcpJob::SetName: e.code = int(DcpRequest::SetName); break;
    case DcpJob::SetIp: e.code = int(DcpRequest::SetIp); break;
    case DcpJob::Signal: e.code = int(DcpRequest::Signal); break;
    case DcpJob::FactoryReset: e.code = int(DcpRequest::FactoryReset); break;
    default: return;
    }
    e.result = result;
    e.setResult = m_setResult;
    m_events.push(std::move(e));
}

// A DCP wait ended: the response flag came (answered) or the deadline passed.
void ControllerEngine::dcpWaitEnded(bool answered, Millis now)
{
    const DcpJob job = m_dcpJob;
    m_dcpDeadline.clear();
    m_dcpJob = DcpJob::None;
    switch (job) {
    case DcpJob::None: return;
    case DcpJob::Scan:
        if (answered)
            parseStoredIntoTarget();
        m_dcpJob = DcpJob::ScanCollect;  // answers keep coming in for about 4 s
        m_dcpDeadline.arm(now + Millis(m_timing.scanCollectMs));
        return;
    case DcpJob::ScanCollect: {
        m_scanMode = false;
        if (m_unlistedAnswers > 0)
            line(std::to_string(m_unlistedAnswers) + " more answers came; the device list keeps the first " +
                 std::to_string(kDeviceTableRows));
        HolvastEvent e{HolvastEvent::Kind::ScanEnded};
        e.code = int(m_deviceCount);
        m_events.push(std::move(e));
        return;
    }
    case DcpJob::IdentifyAll:
        if (answered)
            parseStoredIntoTarget();
        finishDcp(job, answered ? 0 : kDcpTimeout);
        return;
    case DcpJob::IdentifyByName: nameAnswered(answered, now); return;
    default: finishDcp(job, kDcpTimeout); return;  // the Sets always wait their time
    }
}

// OnIdentifyResponse: the current transaction's answer is stored (within the store)
// and ends the wait; during a scan every answer fills a table row.
void ControllerEngine::onIdentifyResponse(bb::ByteSpan dcp, Millis now)
{
    const auto h = ReadDcpHeader(dcp);
    if (!h)
        return;
    if (h->xid == m_dcpXid) {
        StoreIdentifyResponse(dcp, m_stored);
        if (m_stored.cut)
            line("DCP answer longer than arrived or than the store: kept " + std::to_string(m_stored.size) + " bytes");
        m_dcpResponseFlag = true;
    }
    if (m_scanMode && m_deviceCount < kDeviceTableRows) {
        DeviceRow& row = m_devices[m_deviceCount];
        row = DeviceRow{};
        row.mac = m_lastSourceMac;
        const ParseNotes notes = ParseIdentifyIntoTable(dcp, row);
        for (const std::string& l : notes.lines)
            line(l);
        if (notes.nameCut)
            line("Station name of " + MacText(row.mac) + " longer than 240 characters: cut");
        if (notes.blocksCut)
            line("DCP answer of " + MacText(row.mac) + " cut short: kept what arrived");
        const std::string text = ":" + MacText(row.mac);
        if (m_diagnostic)
            push(HolvastEvent::Kind::DiagLine, text);
        HolvastEvent e{HolvastEvent::Kind::DeviceFound};
        e.text = text;
        e.code = int(m_deviceCount);
        m_events.push(std::move(e));
        ++m_deviceCount;
    } else if (m_scanMode) {
        ++m_unlistedAnswers;
    }
    if (m_dcpResponseFlag && (m_dcpJob == DcpJob::Scan || m_dcpJob == DcpJob::IdentifyAll ||
                              m_dcpJob == DcpJob::IdentifyByName))
        dcpWaitEnded(true, now);
}

void ControllerEngine::onSetResponse(bb::ByteSpan dcp)
{
    m_setResult = DcpSetResult(dcp);
}

}  // namespace holvast
