// The scanner's sequencing: Scan Device, Start/Remove of the class 1 connection,
// Send and the program's end, as states and deadlines.
#include "ethernetip/core/scanner_engine.h"

#include "common/core/ipv4_text.h"
#include "common/core/xstrings.h"
#include "ethernetip/core/cip_status.h"
#include "ethernetip/core/encap_requests.h"
#include "ethernetip/core/io_frames.h"

namespace gristel {
namespace {

constexpr std::uint32_t kNoSession = 0xFFFFFFFFu;

// The product name arrives as single-byte characters; events carry UTF-8.
std::string Latin1ToUtf8(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    for (unsigned char c : s) {
        if (c < 0x80) {
            out += char(c);
        } else {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

Millis After(Millis now, int ms)
{
    return now + Millis(ms);
}

}  // namespace

std::string Describe(const ScannerEvent& e)
{
    using K = ScannerEvent::Kind;
    switch (e.kind) {
    case K::StateLine: return "state;" + e.text;
    case K::StatePanel: return "panel;" + e.text;
    case K::Message: return "message;" + e.text;
    case K::Error: return "error;" + e.text;
    case K::ScanStarted: return "scan-started";
    case K::ScanEnded: return e.ok ? "scan-ended;ok" : "scan-ended;failed";
    case K::StartBegun: return "start-begun";
    case K::StartEnded: return e.ok ? "start-ended;open" : "start-ended;not open";
    case K::ConnectionRemoved: return "connection-removed";
    case K::IoStateChanged: return "io-state;" + std::to_string(int(e.ioState));
    case K::Input: return "input;" + bb::BytesToHex(e.bytes);
    case K::OutputSent: return "output;" + bb::BytesToHex(e.bytes);
    case K::SendRefused: return "send-refused";
    case K::IdentityDiffers: return "identity-differs;" + e.text;
    case K::ShutdownDone: return "shutdown-done";
    }
    return "?";
}

void ScannerEngine::push(ScannerEvent::Kind kind, std::string text)
{
    ScannerEvent e{kind};
    e.text = std::move(text);
    e.ioState = m_io.state();
    m_events.push(std::move(e));
}

void ScannerEngine::both(const std::string& line)
{
    push(ScannerEvent::Kind::StateLine, line);
    push(ScannerEvent::Kind::StatePanel, line);
}

void ScannerEngine::applySettings()
{
    m_multicast = Get_MulticastIP(bb::IpToLong(m_settings.deviceAddress));
    if (auto shape = ShapeFromSettings(m_settings))
        m_shape = *shape;
}

std::optional<Millis> ScannerEngine::nextDeadline() const
{
    return bb::Earliest({m_waitDeadline.at(), m_nextTick.at()});
}

void ScannerEngine::startWait(Wait wait, Millis now, int ms)
{
    m_wait = wait;
    if (ms >= 0)
        m_waitDeadline.arm(After(now, ms));
    else
        m_waitDeadline.clear();
}

// SendB + AwaitReply: clear the reply flag, write when linked, wait in any case.
void ScannerEngine::sendRequest(bb::ByteSpan request, Request kind, Millis now)
{
    m_request = kind;
    m_pending.assign(request.begin(), request.end());
    if (m_tcpConnected)
        m_port.sendFrame(request);
    startWait(Wait::Reply, now, m_timing.replyWaitMs);
}

void ScannerEngine::closeLink()
{
    m_port.closeTcp();
    m_tcpConnected = false;
    m_assembler.reset();
}

// ---- Scan Device ------------------------------------------------------------

void ScannerEngine::scanDevice(Millis now)
{
    if (m_shuttingDown)
        return;
    if (m_job == Job::Close) {
        m_queued = Queued::Scan;
        return;
    }
    if (m_job != Job::None)
        return;
    m_job = Job::Scan;
    m_scanned = {};
    push(ScannerEvent::Kind::ScanStarted);
    both(m_texts.scanning);
    const bool wasLinked = m_tcpConnected;
    closeLink();
    if (wasLinked && m_timing.rescanPauseMs > 0) {
        startWait(Wait::RescanPause, now, m_timing.rescanPauseMs);
        return;
    }
    scanCheckNetwork(now);
}

void ScannerEngine::scanCheckNetwork(Millis now)
{
    const std::uint32_t device = bb::IpToLong(m_settings.deviceAddress);
    if (!bb::SameNetwork24(bb::IpToLong(m_ownAddress), device)) {
        push(ScannerEvent::Kind::Message, "Networkaddr does not match DeviceAddress");
        endScan(false, now);
        return;
    }
    m_device = device;
    startWait(Wait::Echo, now, -1);  // the pinger's own time-out ends it
    m_port.startEcho(device, m_timing.pingTimeoutMs);
}

void ScannerEngine::onEchoResult(bool answered, bool socketFailed, Millis now)
{
    if (m_job != Job::Scan || m_wait != Wait::Echo)
        return;
    m_wait = Wait::None;
    if (socketFailed)
        push(ScannerEvent::Kind::Message, "Invalid Handle");
    if (!answered) {
        both(m_texts.errorScanning);
        endScan(false, now);
        return;
    }
    startWait(Wait::Connect, now, m_timing.connectTimeoutMs);
    m_port.connectTcp(m_device, kEnipTcpPort);
}

void ScannerEngine::onTcpConnected(Millis now)
{
    if (m_job != Job::Scan || m_wait != Wait::Connect)
        return;
    m_waitDeadline.clear();
    m_wait = Wait::None;
    m_tcpConnected = true;
    sendRequest(BuildRegisterSession(), Request::RegisterSession, now);
}

void ScannerEngine::onTcpConnectFailed(const std::string& reason, Millis now)
{
    if (m_job != Job::Scan || m_wait != Wait::Connect)
        return;
    scanConnectFailed(reason, now);
}

void ScannerEngine::scanConnectFailed(const std::string& reason, Millis now)
{
    m_waitDeadline.clear();
    m_wait = Wait::None;
    closeLink();
    push(ScannerEvent::Kind::Message, "Error connecting to adress:" + bb::LongToIp(m_device) + "  on Portnumber 44818");
    push(ScannerEvent::Kind::Error, reason);
    endScan(false, now);
}

// Identity object, class 1 instance 1: vendor ID, device type, product code,
// product name, with the context counter 0..3; with an EDS to compare, then the
// revision with 4.
void ScannerEngine::requestAttribute(std::uint8_t index, Millis now)
{
    static constexpr std::uint8_t kAttributes[5] = {1, 2, 3, 7, 4};
    m_attribute = index;
    m_context = index;
    sendRequest(BuildGetAttrSingle(m_sessionHandle, m_context, 1, 1, kAttributes[index]), Request::Attribute, now);
}

// The identity values an EDS is compared with, from a reply that arrived with success.
void ScannerEngine::keepIdentityValue()
{
    const auto reply = ParseCipReply(m_rx);
    if (!reply || reply->generalStatus != 0 || reply->data.size() < 2)
        return;
    const auto u16 = std::uint16_t(reply->data[0] | (reply->data[1] << 8));
    switch (m_attribute) {
    case 0: m_scanned.vendor = u16; break;
    case 2: m_scanned.productCode = u16; break;
    case 4:
        m_scanned.majorRevision = reply->data[0];
        m_scanned.minorRevision = reply->data[1];
        break;
    default: break;
    }
}

void ScannerEngine::endScan(bool ok, Millis now)
{
    m_job = Job::None;
    ScannerEvent e{ScannerEvent::Kind::ScanEnded};
    e.ok = ok;
    e.ioState = m_io.state();
    m_events.push(std::move(e));
    jobEnded(now);
}

// ---- replies --------------------------------------------------------------------

void ScannerEngine::onReceive(bb::ByteSpan tcpBytes, Millis now)
{
    m_assembler.feed(tcpBytes, [&](bb::ByteSpan reply) {
        // A late answer to an earlier request, or none at all: not this one's.
        if (m_wait != Wait::Reply || !ReplyAnswers(m_pending, reply))
            return;
        m_rx.assign(reply.begin(), reply.end());
        onReply(true, now);
    });
}

void ScannerEngine::onReply(bool arrived, Millis now)
{
    m_waitDeadline.clear();
    m_wait = Wait::None;
    if (!arrived)
        push(ScannerEvent::Kind::Message, "Device not responding");
    switch (m_request) {
    case Request::RegisterSession:
        if (arrived) {
            if (auto handle = SessionHandleFromReply(m_rx))
                m_sessionHandle = *handle;
            push(ScannerEvent::Kind::StateLine, "Sessionhandle" + std::to_string(m_sessionHandle));
        }
        requestAttribute(0, now);
        return;
    case Request::Attribute: {
        if (arrived && m_edsIdentity)
            keepIdentityValue();
        // Only the name reply is shown: the product name.
        if (m_attribute == 3)
            push(ScannerEvent::Kind::StateLine, Latin1ToUtf8(ProductNameFromReply(m_rx)));
        const std::uint8_t requests = m_edsIdentity ? 5 : 4;
        if (m_attribute + 1 < requests) {
            requestAttribute(std::uint8_t(m_attribute + 1), now);
            return;
        }
        if (m_edsIdentity)
            if (auto difference = IdentityDifference(*m_edsIdentity, m_scanned))
                push(ScannerEvent::Kind::IdentityDiffers, std::move(*difference));
        if (m_sessionHandle == kNoSession) {
            both(m_texts.errorScanning);
            endScan(false, now);
            return;
        }
        both(m_texts.deviceFound + ' ' + m_settings.deviceAddress);
        endScan(true, now);
        return;
    }
    case Request::ForwardOpen:
        forwardOpenDone(arrived, now);
        return;
    case Request::ForwardClose:
        forwardCloseDone(arrived, now);
        return;
    }
}

// ---- Start / Remove -----------------------------------------------------------------

void ScannerEngine::startIo(Millis now)
{
    if (m_shuttingDown || m_io.state() != IoConnection::kIdle)
        return;
    if (m_job == Job::Close) {
        m_queued = Queued::Start;
        return;
    }
    if (m_job != Job::None)
        return;
    // A field that is no number ends Start before anything is opened.
    const auto shape = ShapeFromSettings(m_settings);
    if (!shape) {
        push(ScannerEvent::Kind::Error, "A connection setting is not a valid integer value");
        return;
    }
    // An EDS connection's RPI range holds whatever RPI was chosen since.
    if (m_edsConnection)
        if (auto fault = RpiFault(shape->rpiMs, *m_edsConnection)) {
            push(ScannerEvent::Kind::Error, std::move(*fault));
            return;
        }
    const auto serial = std::uint32_t(now.count());
    push(ScannerEvent::Kind::StartBegun);
    push(ScannerEvent::Kind::StateLine, m_texts.connectionStart);

    m_port.closeUdp();
    if (const auto error = m_port.openUdp()) {
        push(ScannerEvent::Kind::Message, "Error Binding on Port2222");
        push(ScannerEvent::Kind::Error, *error);
        ScannerEvent e{ScannerEvent::Kind::StartEnded};
        m_events.push(std::move(e));
        return;
    }

    m_shape = *shape;
    m_io.prepare(serial, m_shape.otSize, m_shape.ttSize);
    ++m_context;
    m_job = Job::Start;
    m_startCancelled = false;

    ForwardOpenParams p;
    p.session = m_sessionHandle;
    p.context = m_context;
    p.connectionSerial = m_io.connectionSerial();
    p.rpiMs = std::uint32_t(m_shape.rpiMs);
    p.otSize = m_shape.otSize;
    p.ttSize = m_shape.ttSize;
    p.otPoint = m_shape.otPoint;
    p.toPoint = m_shape.toPoint;
    p.configPoint = m_shape.configPoint;
    m_deviceIds.reset();
    sendRequest(BuildForwardOpen(p), Request::ForwardOpen, now);
}

void ScannerEngine::forwardOpenDone(bool arrived, Millis now)
{
    // Without a reply the multicast address stays as computed.
    bool refused = false;
    if (arrived) {
        const auto reply = ParseCipReply(m_rx);
        if (!reply) {
            push(ScannerEvent::Kind::StateLine, "Forwardopen Error : reply without CIP status");
            refused = true;
        } else if (reply->generalStatus != 0) {
            push(ScannerEvent::Kind::StateLine, "Forwardopen Error : " + std::to_string(reply->generalStatus));
            push(ScannerEvent::Kind::StateLine,
                 ForwardOpenErrorExplanation(reply->generalStatus, reply->extendedStatus, reply->secondStatus));
            refused = true;
        } else if (reply->service != (kServiceForwardOpen | 0x80)) {
            push(ScannerEvent::Kind::StateLine, "Forwardopen Error : not a Forward Open reply");
            refused = true;
        }
        // A refusal opened nothing: it names no group, and there is no connection
        // to produce to.
        if (!refused) {
            m_deviceIds = ForwardOpenReplyIds(m_rx);
            m_multicast = ForwardOpenMulticast(m_rx);
        }
    }
    // A Remove during the wait has closed the UDP socket: this Start is over.
    if (m_startCancelled || refused || m_multicast == 0) {
        if (refused && !m_startCancelled)
            m_port.closeUdp();
        endStart(false, now);
        return;
    }
    if (!m_port.joinGroup(m_multicast, bb::IpToLong(m_ownAddress)))
        push(ScannerEvent::Kind::Message, "SockOpt-Error");
    if (m_deviceIds)
        m_io.opened(m_deviceIds->otId, m_deviceIds->toId);
    else
        m_io.opened();
    push(ScannerEvent::Kind::IoStateChanged);
    push(ScannerEvent::Kind::StatePanel, m_texts.connecting);
    m_nextTick.arm(After(now, m_shape.rpiMs));
    endStart(true, now);
}

void ScannerEngine::endStart(bool opened, Millis now)
{
    m_job = Job::None;
    ScannerEvent e{ScannerEvent::Kind::StartEnded};
    e.ok = opened;
    e.ioState = m_io.state();
    m_events.push(std::move(e));
    jobEnded(now);
}

void ScannerEngine::stopIo(Millis now)
{
    push(ScannerEvent::Kind::ConnectionRemoved);
    m_nextTick.clear();
    push(ScannerEvent::Kind::StateLine, m_texts.connectionStop);
    push(ScannerEvent::Kind::StatePanel, m_texts.disconnected);
    if (m_io.state() != IoConnection::kIdle) {
        // The connection ends here; the Forward Close only tells the device.
        m_io.stop();
        push(ScannerEvent::Kind::IoStateChanged);
        if (m_job == Job::None)
            sendForwardClose(now);
        else
            m_closePending = true;
    } else if (m_job == Job::Start) {
        m_startCancelled = true;
    }
    m_port.closeUdp();
}

void ScannerEngine::sendForwardClose(Millis now)
{
    m_job = Job::Close;
    ++m_context;
    ForwardCloseParams p;
    p.session = m_sessionHandle;
    p.context = m_context;
    p.connectionSerial = m_io.connectionSerial();
    sendRequest(BuildForwardClose(p), Request::ForwardClose, now);
}

void ScannerEngine::forwardCloseDone(bool arrived, Millis now)
{
    if (arrived) {
        const auto reply = ParseCipReply(m_rx);
        if (reply && reply->generalStatus != 0)
            push(ScannerEvent::Kind::StateLine, "Forwardclose Error : " + std::to_string(reply->generalStatus));
    }
    m_job = Job::None;
    jobEnded(now);
}

// What waited for the link runs once a job has ended.
void ScannerEngine::jobEnded(Millis now)
{
    if (m_closePending) {
        m_closePending = false;
        sendForwardClose(now);
        return;
    }
    if (m_shuttingDown) {
        finishShutdown(now);
        return;
    }
    const Queued queued = m_queued;
    m_queued = Queued::None;
    if (queued == Queued::Scan)
        scanDevice(now);
    else if (queued == Queued::Start)
        startIo(now);
}

// ---- cyclic I/O ------------------------------------------------------------------

void ScannerEngine::ioTick(Millis now)
{
    // The next RPI counts from this one; a late tick does not bring a burst.
    m_nextTick.rearmPeriodic(Millis(m_shape.rpiMs), now);
    const IoConnection::Tick t = m_io.tick();
    if (t.frame.empty())
        return;
    if (m_port.sendOutput(t.frame, bb::IpToLong(m_settings.deviceAddress))) {
        ScannerEvent e{ScannerEvent::Kind::OutputSent};
        e.bytes.assign(t.frame.begin(), t.frame.end());
        e.ioState = m_io.state();
        m_events.push(std::move(e));
    } else {
        push(ScannerEvent::Kind::StateLine, "UDP-Sendefehler");
    }
    if (t.watchdogExpired)
        stopIo(now);
}

void ScannerEngine::onDatagram(bb::ByteSpan datagram, std::uint32_t sender, Millis)
{
    // Read from the moment the socket is bound, taken once the connection is open.
    if (m_io.state() == IoConnection::kIdle)
        return;
    // The outputs go to the device; its inputs come from there and nowhere else.
    if (sender != bb::IpToLong(m_settings.deviceAddress))
        return;
    const IoConnection::Input in = m_io.onDatagram(datagram);
    if (!in.taken)
        return;
    if (in.connectedNow) {
        both(m_texts.connectedTo + ' ' + m_settings.deviceAddress);
        push(ScannerEvent::Kind::IoStateChanged);
    }
    if (in.newData) {
        ScannerEvent e{ScannerEvent::Kind::Input};
        const bb::ByteSpan entry = m_io.inputEntry();
        e.bytes.assign(entry.begin(), entry.end());
        e.ioState = m_io.state();
        m_events.push(std::move(e));
    }
}

bool ScannerEngine::sendOutput(bb::ByteSpan bytes)
{
    if (m_io.state() != IoConnection::kReceiving) {
        for (const std::string& line : SendHintLines(m_tcpConnected && m_sessionHandle != kNoSession))
            push(ScannerEvent::Kind::StateLine, line);
        push(ScannerEvent::Kind::SendRefused);
        return false;
    }
    m_io.setOutput(bytes);
    return true;
}

// ---- link events, time, the end -------------------------------------------------------

void ScannerEngine::onTcpClosed(Millis)
{
    m_tcpConnected = false;
    push(ScannerEvent::Kind::Message, "Connection closed");
}

void ScannerEngine::onTime(Millis now)
{
    if (m_waitDeadline.due(now)) {
        const Wait wait = m_wait;
        m_waitDeadline.clear();
        m_wait = Wait::None;
        switch (wait) {
        case Wait::RescanPause: scanCheckNetwork(now); break;
        case Wait::Connect:
            m_wait = Wait::Connect;
            scanConnectFailed("Connection timed out", now);
            break;
        case Wait::Reply:
            m_wait = Wait::Reply;
            onReply(false, now);
            break;
        case Wait::ClosePause:
            m_shuttingDown = false;
            push(ScannerEvent::Kind::ShutdownDone);
            break;
        case Wait::None:
        case Wait::Echo: break;
        }
    }
    if (m_nextTick.due(now) && m_io.state() != IoConnection::kIdle)
        ioTick(now);
}

void ScannerEngine::shutdown(Millis now)
{
    if (m_shuttingDown)
        return;
    m_shuttingDown = true;
    m_queued = Queued::None;
    // A Scan or Start under way is abandoned; a Forward Close is let finish.
    if (m_job == Job::Scan || m_job == Job::Start) {
        m_job = Job::None;
        m_waitDeadline.clear();
        m_wait = Wait::None;
        m_port.closeUdp();
    }
    m_shutdownMessage = m_io.state() == IoConnection::kReceiving;
    if (m_shutdownMessage)
        stopIo(now);
    if (m_job == Job::None)
        finishShutdown(now);
}

void ScannerEngine::finishShutdown(Millis now)
{
    if (m_shutdownMessage) {
        m_shutdownMessage = false;
        push(ScannerEvent::Kind::Message, m_texts.connectionStop);
    }
    // A connection still waiting for its first input ends without a Forward Close.
    m_nextTick.clear();
    if (m_io.state() != IoConnection::kIdle) {
        m_io.stop();
        push(ScannerEvent::Kind::IoStateChanged);
    }
    m_port.closeUdp();
    const bool linkUp = m_tcpConnected;
    closeLink();
    // A link the device already closed has nothing left to close.
    if (linkUp) {
        push(ScannerEvent::Kind::StateLine, "TCP-Connection closed");
        if (m_timing.closePauseMs > 0) {
            startWait(Wait::ClosePause, now, m_timing.closePauseMs);
            return;
        }
    }
    m_shuttingDown = false;
    push(ScannerEvent::Kind::ShutdownDone);
}

}  // namespace gristel
