#include "devicenet/core/devicenet_master.h"

#include <algorithm>
#include <cstdio>

#include "devicenet/core/devicenet_requests.h"
#include "devicenet/core/message_texts.h"

namespace murvane {

namespace {

// A value from a response cut to the 250-byte arrays: the low byte at offset 2, and
// the high byte of the UINT when the answer carries one.
std::uint8_t sizeFromAnswer(const TCANMessage& msg)
{
    const auto b = msg.bytes();
    const unsigned value = (b.size() > 2 ? b[2] : 0) | (b.size() > 3 ? b[3] << 8 : 0);
    return static_cast<std::uint8_t>(std::min<unsigned>(value, kDataSize));
}

// Copies bytes into an array at an offset, cut at the array's end.
void copyInto(DataArray& to, std::size_t at, std::span<const std::uint8_t> from)
{
    if (at >= to.size())
        return;
    const std::size_t n = std::min(from.size(), to.size() - at);
    std::copy_n(from.begin(), n, to.begin() + static_cast<std::ptrdiff_t>(at));
}

const char* openStepName(std::uint8_t cls, std::uint8_t instance, std::uint8_t attribute, std::uint8_t service)
{
    if (cls == dn::kClassDeviceNet && service == dn::kAllocate)
        return "Allocate";
    if (cls == dn::kClassConnection && attribute == dn::kExpectedPacketRate)
        return instance == dn::kExplicitInstance ? "Set Expected Packet Rate for Explizit Connection"
                                                 : "Set Expected Packet Rate for Poll Connection";
    if (cls == dn::kClassConnection && instance == dn::kPollInstance && attribute == dn::kConsumedSize)
        return "Get Consumed Connection Size";
    if (cls == dn::kClassConnection && instance == dn::kPollInstance && attribute == dn::kProducedSize)
        return "Get Produced Connection Size";
    return nullptr;
}

}  // namespace

TRS_DeviceNet::TRS_DeviceNet(canlink::CanFrameSink& sink) : m_sink(sink) {}

// ---- texts --------------------------------------------------------------------------

void TRS_DeviceNet::Log(TDeviceNetLogOption option, std::string_view text)
{
    if (!m_logOptions.has(option) || text == m_stateText)
        return;  // a repeated text is dropped
    m_stateText.assign(text);
    if (m_logging)
        m_events.push(LogFileEvent{LogFileEvent::Line, m_stateText});
    m_events.push(StateChanged{m_stateText});
}

template <typename... Args>
void TRS_DeviceNet::logf(TDeviceNetLogOption option, const char* format, Args... args)
{
    if (!m_logOptions.has(option))
        return;
    char buf[256];
    const int n = std::snprintf(buf, sizeof buf, format, args...);
    Log(option, std::string_view(buf, n < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buf - 1)));
}

void TRS_DeviceNet::setLogging(bool on)
{
    if (on == m_logging)
        return;
    if (on) {
        if (!m_logFileOpen) {
            m_events.push(LogFileEvent{LogFileEvent::Open, m_logFileName});
            m_logFileOpen = true;
        }
        m_logging = true;
        Log(loMessage, "");
        Log(loMessage, "---------- Start Log  --------------");
    } else {
        m_logging = false;
        if (m_logFileOpen)
            m_events.push(LogFileEvent{LogFileEvent::Close, {}});
        m_logFileOpen = false;
    }
}

void TRS_DeviceNet::setLogOptions(TDeviceNetLogOptions options)
{
    if (options == m_logOptions)
        return;
    Log(loMessage, "Option for logging has changed");
    m_logOptions = options;
}

void TRS_DeviceNet::setLogFileName(std::string_view name)
{
    if (m_logging) {
        Log(loError, "Can not change Logfile name while logging");
        return;
    }
    m_logFileName.assign(name);
}

void TRS_DeviceNet::MonitorFrame(const TCANMessage& msg, bool sent)
{
    const bool hex = m_logOptions.has(loCanMessages);
    const bool described = m_logOptions.has(loDeviceNetMessages);
    if (!m_monitoring && !hex && !described)
        return;  // the texts are made only for someone who looks at them
    m_info.FrameCount = m_received;
    m_info.Msg = msg;
    m_info.Sent = sent;
    m_info.HexText.clear();
    for (std::uint8_t b : msg.bytes()) {
        m_info.HexText.appendHexByte(b);
        m_info.HexText.append(" ");
    }
    TDeviceNetMessageAnalyzer::Describe(msg, m_info.Description);
    Log(loCanMessages, m_info.HexText.view());
    Log(loDeviceNetMessages, m_info.Description.view());
    if (m_monitoring)
        m_events.push(FrameMonitored{m_info});
}

// ---- start and stop ----------------------------------------------------------------

bool TRS_DeviceNet::Initialize(Millis now)
{
    m_now = now;
    if (m_initialized) {
        Log(loWarning, "DN Port is already initialized");
        return false;
    }
    if (m_comNumber < 1 || m_comNumber > 32) {
        logf(loError, "Operation only on COM%d..COM%d", 1, 32);
        return false;
    }
    return true;
}

void TRS_DeviceNet::portOpened(std::string_view error, Millis now)
{
    m_now = now;
    if (m_initialized)
        return;  // no Initialize asked for the port
    if (!error.empty()) {
        // Initialized all the same, so that the next restart's Deinitialize empties the
        // list and closes; but no cycle runs, and no success text follows the error.
        logf(loError, "Init Error: %.*s", static_cast<int>(error.size()), error.data());
    } else {
        m_portOpen = true;
        RestartCycle();
        logf(loMessage, "Hardware COM%d initialized, ready to communicate", m_comNumber);
    }
    m_initialized = true;
}

void TRS_DeviceNet::Deinitialize()
{
    m_cycle.clear();
    m_timeout.clear();
    if (!m_initialized) {
        Log(loWarning, "DN not initialized, can not deinitialize");
        return;
    }
    while (!m_slaves.empty())
        RemoveSlave(*m_slaves.at(0));
    Log(loHardware, "Deinitialization");
    Log(loMessage, "---------- End Log  --------------");
    m_initialized = false;
    setLogging(false);
    if (m_portOpen)
        m_events.push(ClosePort{});
    m_portOpen = false;
}

void TRS_DeviceNet::AddSlave(TDeviceNetSlave& slave)
{
    if (m_slaves.FindByMAC(slave.MACID)) {
        logf(loError, "Can not use Slave-Address %d twice", slave.MACID);
        return;
    }
    m_slaves.add(slave);
    logf(loMessage, "Slave %d added to internal list", slave.MACID);
    if (!m_initialized)
        Log(loMessage, "Communication not started because DeviceNet is not initialized");
}

void TRS_DeviceNet::RemoveSlave(TDeviceNetSlave& slave)
{
    m_slaves.remove(slave);
    // The record may be freed by its owner now: forget every pointer to it.
    if (m_current == &slave)
        m_current = nullptr;
    if (m_timeoutSlave == &slave)
        m_timeoutSlave = nullptr;
    logf(loMessage, "remove not opened slave %d from list", slave.MACID);
}

// ---- timers ------------------------------------------------------------------------

void TRS_DeviceNet::RestartCycle()
{
    StopTimeout();
    m_cycle.arm(m_now + kCycle);
}

void TRS_DeviceNet::StartTimeout()
{
    m_timeout.arm(m_now + kTimeout);
    m_timeoutSlave = m_current;
}

void TRS_DeviceNet::StopTimeout()
{
    m_timeout.clear();
}

std::optional<Millis> TRS_DeviceNet::nextDeadline() const
{
    return bb::Earliest({m_cycle.at(), m_timeout.at()});
}

void TRS_DeviceNet::onTime(Millis now)
{
    m_now = now;
    // Each timer fires once per arming; a handler re-arms from now, so a late call
    // runs each due timer once and never bursts to catch up. When both are due the
    // time-out goes first: it was armed for an answer that is older than the cycle.
    for (int guard = 0; guard < 4; ++guard) {
        const bool timeoutDue = m_timeout.due(now);
        const bool cycleDue = m_cycle.due(now);
        if (timeoutDue && (!cycleDue || *m_timeout.at() <= *m_cycle.at())) {
            m_timeout.clear();
            timeoutFired();
        } else if (cycleDue) {
            m_cycle.clear();
            cycleFired();
        } else {
            return;
        }
    }
}

void TRS_DeviceNet::cycleFired()
{
    ++m_cycles;
    if (!m_initialized)
        return;
    if (m_slaves.empty()) {
        logf(loMessage, "Idle Cycle %d", m_cycles);
        RestartCycle();
        return;
    }
    ServiceSlave(m_slaves.next());
}

void TRS_DeviceNet::timeoutFired()
{
    // The time-out belongs to the slave it was armed for; a frame from another MAC ID
    // in between must not move it (with no slave at all the cycle simply goes on).
    TDeviceNetSlave* slave = m_timeoutSlave;
    if (!slave || !m_slaves.contains(*slave)) {
        RestartCycle();
        return;
    }
    timeoutOn(*slave);
}

void TRS_DeviceNet::timeoutOn(TDeviceNetSlave& slave)
{
    ++slave.TimeoutCount;
    if (slave.SlaveState == DnSlaveState::Allocated && !m_lastRequestAnswered) {
        // The open sequence stopped on a step the slave never answered: say which.
        const TCANMessage& req = m_lastRequest;
        if (const char* step = openStepName(req.Data[2], req.Data[3], req.Data[4], req.Data[1]))
            logf(loError, "%s failed on Slave %d: no answer", step, slave.MACID);
    }
    switch (slave.SlaveState) {
    case DnSlaveState::Open: slave.SlaveState = DnSlaveState::Idle; break;
    case DnSlaveState::PollPending:
        slave.SlaveState = (m_autoOpenSlave && slave.TimeoutCount > 5) ? DnSlaveState::Idle : DnSlaveState::Open;
        break;
    case DnSlaveState::Allocated: slave.SlaveState = DnSlaveState::NotExisting; break;
    default: break;
    }
    slave.poll.awaitedSince.reset();
    logf(loMessage, "TIMEOUT on Slave %d", slave.MACID);
    RestartCycle();
}

// A poll command unanswered for a whole time-out counts as a time-out of that slave,
// so a slave that vanishes while open is noticed (the cycle stops the armed time-out).
bool TRS_DeviceNet::pollOverdue(TDeviceNetSlave& slave)
{
    const auto& since = slave.poll.awaitedSince;
    if (!since || m_now - *since < kTimeout)
        return false;
    timeoutOn(slave);
    return true;
}

// ---- the cycle ---------------------------------------------------------------------

void TRS_DeviceNet::ServiceSlave(std::size_t index)
{
    TDeviceNetSlave* slave = m_slaves.at(index);
    m_current = slave;
    if (!slave) {
        RestartCycle();
        return;
    }
    switch (slave->SlaveState) {
    case DnSlaveState::Idle:
        if (m_autoOpenSlave || slave->OpenRequest)
            AllocateSlave(*slave);
        else
            RestartCycle();
        break;
    case DnSlaveState::NotExisting:
        logf(loWarning, "Ignore not existing Slave %d for polling", slave->MACID);
        RestartCycle();
        break;
    case DnSlaveState::Open:
        if (pollOverdue(*slave))
            break;
        if (slave->OpenRequest) {
            if (slave->PollEnabled)
                PollSlave(*slave);
        } else {
            slave->SlaveState = DnSlaveState::CloseRequest;
        }
        RestartCycle();
        break;
    case DnSlaveState::PollPending:
        if (pollOverdue(*slave))
            break;
        slave->SlaveState = DnSlaveState::Open;
        RestartCycle();
        break;
    case DnSlaveState::CloseRequest: ReleaseSlave(*slave); break;
    default: RestartCycle(); break;
    }
}

void TRS_DeviceNet::AllocateSlave(TDeviceNetSlave& slave)
{
    if (slave.SlaveState == DnSlaveState::Allocated)
        return;
    if (slave.SlaveState == DnSlaveState::NotExisting) {
        logf(loWarning, "Can not open not existing Slave %d", slave.MACID);
        return;
    }
    SendFrame(allocateRequest(slave.MACID), true);
    StartTimeout();
}

void TRS_DeviceNet::ReleaseSlave(TDeviceNetSlave& slave)
{
    if (slave.SlaveState != DnSlaveState::CloseRequest) {
        logf(loWarning, "can not close not existing slave %d", slave.MACID);
        return;
    }
    SendFrame(releaseRequest(slave.MACID), true);
    // A Release that is never answered would leave the cycle stopped for good: the
    // time-out restarts it, and the next cycle asks again.
    StartTimeout();
}

void TRS_DeviceNet::PollSlave(TDeviceNetSlave& slave)
{
    const auto n = static_cast<std::ptrdiff_t>(slave.ConsumedSize);
    if (!std::equal(slave.OutputData.begin(), slave.OutputData.begin() + n, slave.SentOutput.begin())) {
        std::copy_n(slave.OutputData.begin(), n, slave.SentOutput.begin());
        SendOutput(slave);
    } else {
        SendPoll(slave);
    }
}

void TRS_DeviceNet::SendPoll(TDeviceNetSlave& slave)
{
    if (!m_initialized) {
        Log(loError, "can not write on uninitialized DeviceNet");
        return;
    }
    if (slave.SlaveState != DnSlaveState::Open) {
        logf(loError, "Can not communicate with not opened Slave %d", slave.MACID);
        RestartCycle();
        return;
    }
    // The outputs the slave consumes are what is compared.
    const auto n = static_cast<std::ptrdiff_t>(slave.ConsumedSize);
    if (!std::equal(slave.OutputData.begin(), slave.OutputData.begin() + n, slave.SentOutput.begin())) {
        SendOutput(slave);
        return;
    }
    // Unchanged outputs are sent again: a poll command without data tells a DeviceNet
    // slave that its master is idle, and a gateway may then set its outputs idle.
    sendPollFrames(slave, slave.SentOutput);
    slave.SlaveState = DnSlaveState::PollPending;
}

void TRS_DeviceNet::SendOutput(TDeviceNetSlave& slave)
{
    if (!m_initialized) {
        Log(loError, "can not write on uninitialized DeviceNet");
        RestartCycle();
        return;
    }
    if (slave.SlaveState != DnSlaveState::Open) {
        logf(loError, "Can not communicate with not opened Slave %d", slave.MACID);
        RestartCycle();
        return;
    }
    sendPollFrames(slave, slave.OutputData);
    if (slave.PollEnabled)
        StartTimeout();
}

void TRS_DeviceNet::sendPollFrames(TDeviceNetSlave& slave, std::span<const std::uint8_t> data)
{
    const PollFrames frames(slave.MACID, data, slave.ConsumedSize);
    for (std::size_t k = 0; k < frames.count(); ++k)
        SendFrame(frames.frame(k), true);
    if (!slave.poll.awaitedSince)
        slave.poll.awaitedSince = m_now;
}

bool TRS_DeviceNet::SendFrame(const TCANMessage& msg, bool remember)
{
    if (remember) {
        m_lastRequest = msg;
        m_lastRequestAnswered = false;
    }
    if (!m_portOpen) {
        m_events.push(SendRefused{kPortNotOpenText});
        return false;
    }
    MonitorFrame(msg, true);
    return m_sink.sendCan(msg);
}

// ---- receiving ---------------------------------------------------------------------

void TRS_DeviceNet::linkDroppedBytes(std::uint8_t badLength, std::size_t dropped, Millis now)
{
    m_now = now;
    logf(loError, "Corrupted Can-Message on RS Side. Length byte %d, %d bytes dropped", badLength,
         static_cast<int>(dropped));
}

void TRS_DeviceNet::FrameReceived(const TCANMessage& msg, Millis now)
{
    m_now = now;
    ++m_received;
    logf(loCanMessages, "Low Level CAN Message %d received", m_received);
    MonitorFrame(msg, false);
    const DnClass c = TDeviceNetMessageAnalyzer::Classify(msg);
    TDeviceNetSlave* slave = m_slaves.FindByMAC(c.MAC);
    if (!slave)
        logf(loWarning, "No Slave with MAC ID %d registered", c.MAC);
    if (c.Group == 2 && c.MessageID == 7)
        m_events.push(DuplicateMacIdMessage{c.MAC});
    m_current = slave;
    switch (c.Group) {
    case 1: HandleGroup1(slave, msg, c); break;
    case 2: HandleGroup2(slave, msg, c); break;
    case 3:
    case 4: break;
    default: logf(loMessage, "Message from group %d are not handled", c.Group); break;
    }
}

void TRS_DeviceNet::HandleGroup1(TDeviceNetSlave* slave, const TCANMessage& msg, const DnClass& c)
{
    if (!slave || c.MessageID != 15)
        return;
    const auto data = msg.bytes();
    auto& poll = slave->poll;
    if (slave->ProducedSize <= 8) {
        logf(loCommunication, "Unfragemented Poll Response Slave %d", slave->MACID);
        copyInto(slave->InputData, 0, data);
        poll.awaitedSince.reset();
        RestartCycle();
        updateInput(*slave);
        return;
    }
    if (data.empty())
        return;  // no fragment byte: nothing to place
    const std::uint8_t type = data[0] & dn::kFragmentTypeMask;
    const std::uint8_t f = data[0] & dn::kFragmentCountMask;
    logf(loCommunication, "Fragemented Poll Response Slave %d, Fragment %d", slave->MACID, f);
    // Fragments are gathered aside and given to InputData only when the last one came
    // in sequence: a lost fragment drops the whole message instead of mixing inputs.
    if (type == dn::kFragmentFirst) {
        poll.assembling = true;
        poll.nextFragment = f;
    }
    if (type == dn::kFragmentAck || !poll.assembling || f != poll.nextFragment) {
        poll.assembling = false;
        return;
    }
    copyInto(poll.assembly, std::size_t{f} * 7, data.subspan(1));
    poll.nextFragment = static_cast<std::uint8_t>((f + 1) & dn::kFragmentCountMask);
    if (type == dn::kFragmentLast) {
        poll.assembling = false;
        std::copy_n(poll.assembly.begin(), slave->ProducedSize, slave->InputData.begin());
        poll.awaitedSince.reset();
        updateInput(*slave);
        RestartCycle();
    }
}

void TRS_DeviceNet::HandleGroup2(TDeviceNetSlave* slave, const TCANMessage& msg, const DnClass& c)
{
    switch (c.MessageID) {
    case 3: HandleExplicitResponse(slave, msg, c.MAC); break;
    case 6: Log(loMessage, "Group 2 unconnected explicit request message"); break;
    case 7:
        logf(loMessage, "Receive Duplicate Mac ID Check Message, ID=%d", c.MAC);
        if (slave && ++slave->DupMacCount % 2 == 0)
            RestartCycle();
        break;
    default: logf(loMessage, " unknown Msg ID %d", c.MessageID); break;
    }
}

// An error answer to a step of the open sequence: says which step failed and what the
// slave answered (an error from any other MAC ID is told as that station's frame). A size that the slave did not give is not taken from the error's
// bytes: the sequence stops there and the running time-out ends it. True when the
// answer was an error.
bool TRS_DeviceNet::openStepFailed(TDeviceNetSlave* slave, const TCANMessage& msg, std::uint8_t mac)
{
    const auto b = msg.bytes();
    if (b.size() < 2 || b[1] != dn::kErrorResponse)
        return false;
    const TCANMessage& req = m_lastRequest;
    const char* step = openStepName(req.Data[2], req.Data[3], req.Data[4], req.Data[1]);
    if (!step)
        return false;  // not a step of the sequence: handled as before
    const std::uint8_t general = b.size() > 2 ? b[2] : 0;
    const std::uint8_t additional = b.size() > 3 ? b[3] : 0xFF;
    const auto error = errorText(general);
    if (!slave || TDeviceNetMessageAnalyzer::Classify(req).MAC != mac) {
        // Not the station the step asked: its error says nothing about the step, which
        // goes on waiting for its own answer (or its time-out).
        logf(loWarning, "Error response from MAC ID %d, a station that was not asked: Error %.*s, additional code %d",
             mac, static_cast<int>(error.size()), error.data(), additional);
        return true;
    }
    logf(loError, "%s failed on Slave %d: Error %.*s, additional code %d", step, mac, static_cast<int>(error.size()),
         error.data(), additional);
    const bool sizeStep = req.Data[2] == dn::kClassConnection && req.Data[4] != dn::kExpectedPacketRate;
    if (!sizeStep)
        return false;  // Allocate and the packet rates go on as if they had succeeded
    // A strict slave refuses the two trailing bytes of the Get: ask once more in the
    // standard 5-byte form.
    if (slave && general == dn::kGeneralTooMuchData && req.Len > 5 && slave->SlaveState == DnSlaveState::Allocated)
        SendFrame(getPollAttribute(slave->MACID, req.Data[4], true), true);
    return true;
}

void TRS_DeviceNet::HandleExplicitResponse(TDeviceNetSlave* slave, const TCANMessage& msg, std::uint8_t mac)
{
    if (TDeviceNetMessageAnalyzer::Classify(m_lastRequest).MAC == mac)
        m_lastRequestAnswered = true;
    if (openStepFailed(slave, msg, mac))
        return;
    // Decided by the last request sent, not by the response.
    const TCANMessage& req = m_lastRequest;
    const std::uint8_t service = req.Data[1];
    const std::uint8_t cls = req.Data[2];
    const std::uint8_t instance = req.Data[3];
    const std::uint8_t attribute = req.Data[4];
    const bool allocated = slave && slave->SlaveState == DnSlaveState::Allocated;

    if (cls == dn::kClassConnection) {
        if (instance == dn::kPollInstance && attribute == dn::kProducedSize) {
            if (!allocated)
                return;
            slave->ProducedSize = sizeFromAnswer(msg);
            logf(loMessage, "Produced Connection Size Slave %d is %d", mac, slave->ProducedSize);
            slaveOpened(*slave);
        } else if (instance == dn::kPollInstance && attribute == dn::kConsumedSize) {
            const std::uint8_t size = sizeFromAnswer(msg);
            if (slave)
                slave->ConsumedSize = size;
            logf(loMessage, "Consumed Connection Size Slave %d is %d", mac, size);
            if (allocated)
                SendFrame(getPollAttribute(slave->MACID, dn::kProducedSize), true);
        } else if (instance == dn::kPollInstance && attribute == dn::kExpectedPacketRate) {
            logf(loMessage, "Set Expected Packet Rate for Poll Connection to 0 for slave %d", mac);
            if (allocated)
                SendFrame(getPollAttribute(slave->MACID, dn::kConsumedSize), true);
        } else if (instance == dn::kExplicitInstance && attribute == dn::kExpectedPacketRate) {
            logf(loMessage, "Set Expected Packet Rate for Explizit Connection to 0 for slave %d", mac);
            if (slave)
                SendFrame(setExpectedPacketRate(slave->MACID, dn::kPollInstance), true);
        } else if (instance == dn::kExplicitInstance || instance == dn::kPollInstance) {
            logf(loWarning, "Unhandled Atribute %d, Slave %d Class %s", attribute, mac, "?");
        } else {
            logf(loWarning, "Unhandled Instance %d, Slave %d", instance, mac);
        }
        return;
    }
    if (cls == dn::kClassDeviceNet) {
        if (instance != 1) {
            logf(loWarning, "Unhandled Instance %d, Slave %d", instance, mac);
        } else if (service == dn::kAllocate && slave) {
            slave->SlaveState = DnSlaveState::Allocated;
            SendFrame(setExpectedPacketRate(slave->MACID, dn::kExplicitInstance), true);
        } else if (service == dn::kRelease && slave) {
            m_slaves.remove(*slave);
            if (m_timeoutSlave == slave)
                m_timeoutSlave = nullptr;
            m_current = nullptr;
            logf(loMessage, "Slave %d deleted from internal list", mac);
            slave->SlaveState = DnSlaveState::Idle;
            RestartCycle();
        }
        return;
    }
    if (cls == dn::kClassApplication) {
        if (instance == 1)
            applicationAnswer(slave, msg);
        else
            logf(loWarning, "unhandled instance %d", instance);
        return;
    }
    logf(loWarning, "Unhandled Class %d, Slave %d", cls, mac);
}

void TRS_DeviceNet::slaveOpened(TDeviceNetSlave& slave)
{
    slave.SlaveState = DnSlaveState::Open;
    slave.TimeoutCount = 0;
    slave.poll = {};
    StopTimeout();
    m_events.push(SlaveOpened{slave.MACID});
    RestartCycle();
}

void TRS_DeviceNet::updateInput(TDeviceNetSlave& slave)
{
    if (slave.UpdateInput())
        m_events.push(InputChanged{slave.MACID});
}

// The answer to an explicit request to the application object, possibly fragmented
// (explicit fragments are acknowledged one by one).
void TRS_DeviceNet::applicationAnswer(TDeviceNetSlave* slave, const TCANMessage& msg)
{
    if (!slave)
        return;
    StopTimeout();
    StartTimeout();
    const auto b = msg.bytes();
    if (slave->ConsumedSize > 8) {
        if (b.size() < 2)
            return;
        const std::uint8_t f = b[1] & dn::kFragmentCountMask;
        if (f == 0)
            copyInto(slave->InputData, 0, b.subspan(std::min<std::size_t>(3, b.size())));
        else
            copyInto(slave->InputData, (std::size_t{f} - 1) * 6 + 5, b.subspan(2));
        SendFrame(fragmentAck(slave->MACID, b[0], f), false);
        if ((b[1] & dn::kFragmentTypeMask) == dn::kFragmentLast) {
            updateInput(*slave);
            slave->SlaveState = DnSlaveState::Open;
            StopTimeout();
            RestartCycle();
        }
        return;
    }
    copyInto(slave->InputData, 0, b);
    updateInput(*slave);
    slave->SlaveState = DnSlaveState::Open;
    RestartCycle();
}

}  // namespace murvane
