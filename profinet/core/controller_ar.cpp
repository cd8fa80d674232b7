// The application relation: Start (sockets, identify by name, Connect, PrmEnd,
// ApplicationReady with their retries), Stop and the automatic restart. Every wait
// is a step plus a deadline; a receive takes a datagram the moment one is there, as
// the tool's 100 ms receive attempts would.
#include <cstdio>
#include <utility>

#include "common/core/ipv4_text.h"

#include "profinet/core/controller_engine.h"
#include "profinet/core/pnio_status.h"

namespace holvast {

namespace {
constexpr std::size_t kMaxPendingDatagrams = 8;
}

void ControllerEngine::startWait(StartStep step, Millis now, int ms)
{
    m_start = step;
    m_startDeadline.arm(now + Millis(ms));
}

bool ControllerEngine::startConnection(Millis now)
{
    if (m_start != StartStep::None || m_dcpJob != DcpJob::None)
        return false;
    m_cycleCounter = 0;
    m_watchdogCount = 0;
    m_firstInputState = 1;
    m_arAccepted = false;
    push(HolvastEvent::Kind::StatePanel, m_texts.starting);
    push(HolvastEvent::Kind::StartBegun);
    m_restartDeadline.clear();
    if (!m_socketsOpen) {
        if (auto error = m_port.openRpcSockets()) {
            push(HolvastEvent::Kind::Message, *error);
            endStart(false, now);
            return true;
        }
        m_socketsOpen = true;
    }
    startWait(StartStep::Pause, now, m_timing.startPauseMs);
    return true;
}

void ControllerEngine::startStep(Millis now)
{
    switch (m_start) {
    case StartStep::Pause:
        ++m_dcpXid;
        m_nameAttempt = 0;
        startWait(StartStep::NameWait, now, m_timing.nameAttemptPauseMs);
        return;
    case StartStep::NameWait: nameAttempt(now); return;
    case StartStep::ConnectResponse:
    case StartStep::WriteResponse:
    case StartStep::PrmEndResponse:
    case StartStep::AppReadyRequest: datagramArrived({}, now); return;  // 40 attempts, nothing came
    case StartStep::RetryPause: connectAttempt(now); return;
    case StartStep::RestartPause:
        m_start = StartStep::None;
        m_autoRestart = true;
        startConnection(now);
        return;
    default: return;
    }
}

void ControllerEngine::nameAttempt(Millis now)
{
    ++m_nameAttempt;
    m_start = StartStep::NameIdentify;
    identifyByName(now);
}

// DcpIdentifyByName's verdict: the answer's name, without the characters the
// comparison leaves out, equals the wanted name.
void ControllerEngine::nameAnswered(bool answered, Millis now)
{
    if (m_start != StartStep::NameIdentify)
        return;
    bool found = false;
    if (answered) {
        IdentifyRecord rec;
        const ParseNotes notes = ParseIdentify(m_stored.span(), rec);
        for (const std::string& l : notes.lines)
            line(l);
        if (notes.parsed && FilterStationName(rec.nameOfStation) == m_settings.stationName) {
            m_target = {rec.ip, rec.mask, rec.gateway, rec.deviceId, rec.vendorId, true};
            found = true;
        }
    }
    if (!found) {
        if (m_nameAttempt < m_timing.nameAttempts) {
            startWait(StartStep::NameWait, now, m_timing.nameAttemptPauseMs);
            return;
        }
        line(m_texts.nameNotFound);
        endStart(false, now);
        return;
    }
    line(m_texts.nameFound);
    line(m_texts.connecting);
    m_serverBootTime = 0;
    const bool bound = m_port.bindClientSocket();
    if (!bound)
        push(HolvastEvent::Kind::Message, "Socket Error");
    line(m_texts.startRtPacket);
    if (!bound) {
        endStart(false, now);
        return;
    }
    m_connectAttempt = 0;
    connectAttempt(now);
}

bool ControllerEngine::sendRpc(RpcSocket from, std::size_t size)
{
    m_callSequence = m_rpcSequence;  // the sequence number the request carries
    ++m_rpcSequence;
    return size != 0 && m_port.sendDatagram(from, {m_rpc.data(), size}, m_peerIp, m_peerPort);
}

// ConnectAR step 1 and 2: the Connect request to the device found by name.
void ControllerEngine::connectAttempt(Millis now)
{
    ++m_connectAttempt;
    ConnectParams p;
    p.object = DeviceObjectUuid(m_target.deviceId, m_target.vendorId);
    p.ownMac = m_ownMac;
    p.sessionKey = ++m_sessionKey;
    p.sequence = m_rpcSequence;
    p.inputLength = m_settings.inputLength;
    p.outputLength = m_settings.outputLength;
    p.idents = moduleIdents();
    m_peerIp = m_target.ip;
    m_peerPort = kRpcDevicePort;
    const std::size_t size = m_settings.layout ? BuildConnectRequest(m_rpc, p, *m_settings.layout)
                                               : BuildConnectRequest(m_rpc, p);
    if (!sendRpc(RpcSocket::Server, size)) {
        attemptFailed("Connect", "the request could not be sent", now);
        return;
    }
    awaitDatagram(RpcSocket::Server, StartStep::ConnectResponse, now);
}

// RpcReceive: the first datagram of the socket, within 40 attempts of 100 ms.
void ControllerEngine::awaitDatagram(RpcSocket socket, StartStep step, Millis now)
{
    m_rxSocket = socket;
    m_rxSince = now;
    m_strayNarrated = false;
    startWait(step, now, m_timing.rpcAttempts * m_timing.rpcAttemptMs);
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (it->socket != socket) {
            ++it;
            continue;
        }
        Datagram d = std::move(*it);
        it = m_pending.erase(it);
        if (receive(d.bytes, d.ip, d.port, now))
            return;
    }
}

// Why a datagram on the server socket is not the answer to the request just sent
// (empty when it is): it must come from the device's PNIO-CM port and carry our
// activity UUID and the request's sequence number. Anything shorter than an RPC
// header from the device is taken, to be judged a malformed answer.
std::string ControllerEngine::notTheAnswer(bb::ByteSpan datagram, std::uint32_t ip, std::uint16_t port) const
{
    if (ip != m_target.ip || port != kRpcDevicePort)
        return "from " + bb::LongToIp(ip) + ":" + std::to_string(port) + ", not from the device's " +
               bb::LongToIp(m_target.ip) + ":" + std::to_string(kRpcDevicePort);
    const auto h = ReadRpcHeader(datagram);
    if (!h)
        return {};
    if (h->activity != ActivityUuid(m_ownMac))
        return "another activity UUID";
    if (h->sequence != m_callSequence)
        return "sequence number " + std::to_string(h->sequence) + ", not " + std::to_string(m_callSequence);
    return {};
}

// One datagram for the receive that waits; false when it was dropped as not the
// answer (the wait goes on).
bool ControllerEngine::receive(bb::ByteSpan datagram, std::uint32_t ip, std::uint16_t port, Millis now)
{
    if (awaitingAnswer()) {
        if (const std::string why = notTheAnswer(datagram, ip, port); !why.empty()) {
            // Said once per wait: a flood of strangers must not flood the state window.
            if (!std::exchange(m_strayNarrated, true))
                line(std::string(m_start == StartStep::ConnectResponse ? "Connect"
                                 : m_start == StartStep::WriteResponse ? "Write"
                                                                       : "PrmEnd") +
                     ": a datagram that is not the answer was dropped (" + why + ")");
            return false;
        }
    }
    m_peerIp = ip;
    m_peerPort = port;
    datagramArrived(datagram, now);
    return true;
}

void ControllerEngine::onDatagram(RpcSocket socket, bb::ByteSpan datagram, std::uint32_t fromIp,
                                  std::uint16_t fromPort, Millis now)
{
    if (m_recordRead.armed() && socket == RpcSocket::Server && m_start == StartStep::None) {
        if (notTheAnswer(datagram, fromIp, fromPort).empty())
            onRecordAnswer(datagram);
        return;
    }
    const bool waiting = awaitingAnswer() || m_start == StartStep::AppReadyRequest;
    // RpcReceive takes up to 4197 bytes of a datagram; a longer one is cut.
    const bb::ByteSpan kept = datagram.first(std::min(datagram.size(), kRpcBufferSize));
    if (!waiting || socket != m_rxSocket) {
        // It waits in the socket until a receive takes it.
        if (m_pending.size() == kMaxPendingDatagrams)
            return;
        m_pending.push_back({socket, bb::Bytes(kept.begin(), kept.end()), fromIp, fromPort});
        return;
    }
    receive(kept, fromIp, fromPort, now);
}

// One receive ended, with a datagram or (empty) with none after 40 attempts.
void ControllerEngine::datagramArrived(bb::ByteSpan datagram, Millis now)
{
    const StartStep step = m_start;
    m_startDeadline.clear();
    const long long attempts = (now - m_rxSince).count() / m_timing.rpcAttemptMs + 1;
    if (datagram.empty() || attempts >= m_timing.rpcHintAttempts) {
        line("No UDP-Respond");
        line("(Check Firewall UDP-Port Number:" + std::to_string(kRpcDevicePort) + "  !!!)");
        push(HolvastEvent::Kind::ShowState);
    }
    Received r;
    r.size = datagram.size();
    if (!datagram.empty())
        r.packet = ReadRpcPacket(datagram);
    switch (step) {
    case StartStep::ConnectResponse: onConnectResponse(r, now); return;
    case StartStep::WriteResponse: onWriteResponse(r, now); return;
    case StartStep::PrmEndResponse: onPrmEndResponse(r, now); return;
    case StartStep::AppReadyRequest: onAppReadyRequest(r.packet, now); return;
    default: return;
    }
}

// Why a received answer cannot be taken: none came, it is cut, it is no response,
// or it is one fragment of a longer answer (they are not reassembled). Empty: take it.
std::string ControllerEngine::unusableAnswer(const Received& r) const
{
    if (r.size == 0)
        return "no answer";
    if (!r.packet)
        return "malformed answer (" + std::to_string(r.size) + " bytes, shorter than the RPC and NDR headers)";
    const RpcHeader& h = r.packet->header;
    if (h.packetType != kRpcResponse)
        return "the answer is no response";
    const bool more = (h.flags1 & kRpcFlagFragment) && !(h.flags1 & kRpcFlagLastFragment);
    if (more || h.fragmentNumber != 0)
        return "the answer is fragment " + std::to_string(h.fragmentNumber) + (more ? ", more follow" : ", the last") +
               "; fragmented answers are not reassembled";
    if (r.packet->blocksCut)
        return "malformed answer (its NDR header announces " + std::to_string(r.packet->ndr.argsLength) +
               " bytes of blocks, fewer arrived)";
    return {};
}

// An answer to Connect or PrmEnd: its server boot time is kept; one that cannot be
// taken or is negative fails the attempt in the step's words. True: evaluate it.
bool ControllerEngine::answerTaken(const Received& r, const AnswerWords& words, Millis now)
{
    const std::optional<RpcPacket>& p = r.packet;
    if (p)
        m_serverBootTime = p->header.serverBootTime;
    if (const std::string why = unusableAnswer(r); !why.empty()) {
        if (p && p->header.packetType != kRpcResponse && m_diagnostic)
            push(HolvastEvent::Kind::DiagLine, "Typ:" + std::to_string(p->header.packetType));
        line(words.wrongPacket);
        attemptFailed(words.step, why, now);
        return false;
    }
    if (p->pnioStatus != 0) {
        line(words.statusInLine ? words.negative + std::to_string(p->pnioStatus) : std::string(words.negative));
        attemptFailed(words.step, DescribePnioStatus(p->pnioStatus), now);
        return false;
    }
    return true;
}

void ControllerEngine::onConnectResponse(const Received& r, Millis now)
{
    if (!answerTaken(r, {.step = "Connect", .wrongPacket = "Wrong Packet", .negative = "Invalid Res-Status", .statusInLine = true},
                     now))
        return;
    const RpcPacket* p = &*r.packet;
    const ConnectResponse res = EvaluateConnectResponse(p->blocks);
    if (res.responderMac) {
        m_rtDeviceMac = *res.responderMac;
        m_selectedDeviceMac = *res.responderMac;
    }
    for (const std::string& l : m_settings.layout ? DescribeModuleDiff(res.moduleDiffBody, *m_settings.layout)
                                                  : res.moduleDiff)
        line(l);
    if (!res.outputFrameId || *res.outputFrameId < kFrameIdRtFirst || *res.outputFrameId > kFrameIdRtLast) {
        line("Error HandleConnectRes");
        char t[64];
        if (res.outputFrameId)
            std::snprintf(t, sizeof t, "output FrameID 0x%04X outside 0xC000-0xF7FF", unsigned(*res.outputFrameId));
        else
            std::snprintf(t, sizeof t, "no output IOCRBlockRes in the response");
        attemptFailed("Connect", t, now);
        return;
    }
    m_outputFrameId = *res.outputFrameId;
    m_inputFrameId = res.inputFrameId && *res.inputFrameId >= kFrameIdRtFirst && *res.inputFrameId <= kFrameIdRtLast
                         ? *res.inputFrameId
                         : kFrameIdInput;
    m_arAccepted = true;
    // A new alarm CR: its sequence numbers start again.
    m_rtaSendSeq = 0xFFFF;
    m_rtaDeviceSeq = 0xFFFE;
    m_alarmAckPending = false;
    beginCyclic(now);  // the cyclic exchange runs from here on
    m_recordsWritten = 0;
    writeNextRecordOrPrmEnd(now);
}

// The answer to a request on the server socket (Connect, Write, PrmEnd) is awaited.
bool ControllerEngine::awaitingAnswer() const
{
    return m_start == StartStep::ConnectResponse || m_start == StartStep::WriteResponse ||
           m_start == StartStep::PrmEndResponse;
}

// The layout's parameter records with their defaults, one Write at a time, in slot
// and subslot order; then PrmEnd.
void ControllerEngine::writeNextRecordOrPrmEnd(Millis now)
{
    if (m_settings.layout) {
        std::size_t n = 0;
        for (const ArSubmodule& s : m_settings.layout->submodules)
            for (const ParameterRecord& rec : s.records) {
                if (n++ != m_recordsWritten)
                    continue;
                WriteParams w;
                w.object = DeviceObjectUuid(m_target.deviceId, m_target.vendorId);
                w.ownMac = m_ownMac;
                w.serverBootTime = m_serverBootTime;
                w.sequence = m_rpcSequence;
                w.recordSequence = std::uint16_t(m_recordsWritten);
                w.slot = s.slot;
                w.subslot = s.subslot;
                w.index = rec.index;
                w.data = rec.data;
                if (!sendRpc(RpcSocket::Server, BuildWriteRequest(m_rpc, w))) {
                    attemptFailed("Write", "the request could not be sent", now);
                    return;
                }
                awaitDatagram(RpcSocket::Server, StartStep::WriteResponse, now);
                return;
            }
    }
    ControlParams c;
    c.object = DeviceObjectUuid(m_target.deviceId, m_target.vendorId);
    c.ownMac = m_ownMac;
    c.serverBootTime = m_serverBootTime;
    c.sequence = m_rpcSequence;
    c.sessionKey = m_sessionKey;
    if (!sendRpc(RpcSocket::Server, BuildPrmEndRequest(m_rpc, c))) {
        push(HolvastEvent::Kind::Message, "Error rpcSend2");
        attemptFailed("PrmEnd", "the request could not be sent", now);
        return;
    }
    awaitDatagram(RpcSocket::Server, StartStep::PrmEndResponse, now);
}

void ControllerEngine::onWriteResponse(const Received& r, Millis now)
{
    if (!answerTaken(r, {.step = "Write", .wrongPacket = "Wrong Packet Write", .negative = "Write refused: ",
                         .statusInLine = true},
                     now))
        return;
    ++m_recordsWritten;
    writeNextRecordOrPrmEnd(now);
}

void ControllerEngine::onPrmEndResponse(const Received& r, Millis now)
{
    if (!answerTaken(r, {.step = "PrmEnd", .wrongPacket = "Wrong Packet2", .negative = "Response negative", .statusInLine = false},
                     now))
        return;
    awaitDatagram(RpcSocket::Client, StartStep::AppReadyRequest, now);
}

// The device's ApplicationReady request is answered from the socket it came to
// (34964), to the address and port it came from.
void ControllerEngine::onAppReadyRequest(std::optional<RpcPacket> p, Millis now)
{
    const std::size_t size = p && p->header.packetType == kRpcRequest ? BuildApplicationReadyResponse(m_rpc, *p) : 0;
    if (size == 0) {
        line("No Application Ready");
        attemptFailed("ApplicationReady", p ? "the device sent no ApplicationReady request" : "no request", now);
        return;
    }
    if (!m_port.sendDatagram(RpcSocket::Client, {m_rpc.data(), size}, m_peerIp, m_peerPort)) {
        attemptFailed("ApplicationReady", "the response could not be sent", now);
        return;
    }
    m_start = StartStep::None;
    both(m_texts.running);
    beginCyclic(now);
    m_autoRestart = true;
    endStart(true, now);
}

// A failed ConnectAR: the step named in plain words, then up to six attempts in all.
// The cyclic exchange that a Connect may have begun stops with the attempt.
void ControllerEngine::attemptFailed(const std::string& step, const std::string& reason, Millis now)
{
    line(step + " failed: " + reason);
    endCyclic();
    m_arAccepted = false;
    if (m_connectAttempt < m_timing.connectAttempts) {
        startWait(StartStep::RetryPause, now, m_timing.connectRetryPauseMs);
        return;
    }
    endStart(false, now);
}

void ControllerEngine::endStart(bool ok, Millis now)
{
    m_start = StartStep::None;
    m_startDeadline.clear();
    if (m_dcpJob == DcpJob::IdentifyByName) {
        m_dcpJob = DcpJob::None;
        m_dcpDeadline.clear();
    }
    HolvastEvent e{HolvastEvent::Kind::StartEnded};
    e.ok = ok;
    m_events.push(std::move(e));
    if (m_autoRestart)
        m_restartDeadline.arm(now + Millis(m_timing.restartIntervalMs));
}

void ControllerEngine::closeSockets()
{
    if (m_socketsOpen)
        m_port.closeRpcSockets();
    m_socketsOpen = false;
    m_pending.clear();
}

// No Release request: the device ends the AR by its own watchdog.
void ControllerEngine::stopConnection(Millis)
{
    if (m_dcpJob == DcpJob::IdentifyByName) {
        m_dcpJob = DcpJob::None;
        m_dcpDeadline.clear();
    }
    m_start = StartStep::None;
    m_startDeadline.clear();
    if (m_recordRead.armed())
        recordReadEnded(false, "the relation stopped before the I&M0 answer came");
    push(HolvastEvent::Kind::Stopped);
    both(m_texts.busStop);
    closeSockets();
    endCyclic();
    m_arAccepted = false;
    m_sessionKey = 0;
    m_autoRestart = false;
    m_restartDeadline.clear();
}

// Timer4: a connection that the watchdog dropped (or a Start that failed) is
// started again while AutoRestart is on.
void ControllerEngine::restartTick(Millis now)
{
    if (!m_autoRestart || m_start != StartStep::None)
        return;
    if (m_connectionState == 3) {
        m_restartDeadline.arm(now + Millis(m_timing.restartIntervalMs));
        return;
    }
    stopConnection(now);
    push(HolvastEvent::Kind::StatePanel, "restart");
    startWait(StartStep::RestartPause, now, m_timing.restartPauseMs);
}

}  // namespace holvast
