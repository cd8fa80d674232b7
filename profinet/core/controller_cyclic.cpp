// The cyclic exchange: the output frame every output period with its cycle
// counter, the watchdog, the input data, Send, and the alarm acknowledgements.
#include <algorithm>

#include "profinet/core/controller_engine.h"

namespace holvast {

// The first output frame goes one period after the exchange began; a running
// exchange keeps its clock.
void ControllerEngine::beginCyclic(Millis now)
{
    m_connectionState = 3;
    if (!m_outputDeadline.armed())
        m_outputDeadline.arm(now + Millis(m_timing.outputPeriodMs));
}

void ControllerEngine::endCyclic()
{
    m_connectionState = 0;
    m_outputDeadline.clear();
}

void ControllerEngine::cyclicStep(Millis now)
{
    // Due one period after this frame was, not after it went: late wake-ups do not
    // add up, and one a period late does not bring the missed frames in a burst.
    m_outputDeadline.rearmPeriodic(Millis(m_timing.outputPeriodMs), now);
    if (++m_watchdogCount > m_timing.watchdogCycles) {
        both(m_texts.devTimeout);
        push(HolvastEvent::Kind::DeviceTimedOut);
        endCyclic();
        m_firstInputState = 0;
    }
    // The frame of the period that found the time-out still goes out.
    m_cycleCounter = std::uint16_t(m_cycleCounter + 4096);
    if (m_settings.layout)
        BuildOutputFrame(m_frame, m_rtDeviceMac, m_ownMac, m_outputFrameId, *m_settings.layout, outputImage(),
                         m_cycleCounter);
    else
        BuildOutputFrame(m_frame, m_rtDeviceMac, m_ownMac, m_outputFrameId, outputImage(), m_cycleCounter);
    m_port.sendFrame(m_frame.span());

    // An AlarmAck the device has not acknowledged goes again, RTARetries times.
    if (m_alarmAckPending) {
        if (m_alarmAckRetries-- > 0) {
            m_port.sendFrame(m_alarmAck.span());
        } else {
            m_alarmAckPending = false;
            if (m_diagnostic)
                push(HolvastEvent::Kind::DiagLine, "AlarmAck not acknowledged");
        }
    }
}

void ControllerEngine::onInputFrame(bb::ByteSpan payload, Millis now)
{
    if (m_firstInputState == 1) {
        beginCyclic(now);
        m_firstInputState = 2;
        push(HolvastEvent::Kind::FirstInput);
    }
    m_watchdogCount = 0;
    const std::size_t n = m_settings.inputLength;
    std::optional<bb::ByteSpan> data;
    if (!m_settings.layout)
        data = ReadInputData(payload, n);
    else if (ReadInputData(payload, *m_settings.layout, {m_gathered.data(), n}))
        data = bb::ByteSpan(m_gathered.data(), n);
    if (!data) {
        // A frame too short for the input data says the device is there, but
        // brings no data.
        ++m_shortInputFrames;
        return;
    }
    std::copy(data->begin(), data->end(), m_inputImage.begin());
    // The dispatch took the frame from the AR's device; the display follows the
    // station selected in the scan dialog, as it always did.
    if (m_lastSourceMac != m_selectedDeviceMac)
        return;
    if (std::equal(data->begin(), data->end(), m_shownInputImage.begin()))
        return;
    std::copy(data->begin(), data->end(), m_shownInputImage.begin());
    HolvastEvent e{HolvastEvent::Kind::Input};
    e.bytes.assign(data->begin(), data->end());
    m_events.push(std::move(e));
}

// A DATA-RTA-PDU of the selected device gets its transport acknowledgement and,
// for an alarm notification, the application's AlarmAck, which closes the alarm on
// the device. A repeated DATA (our ACK was lost) is acknowledged again, no more.
// The device's ACK of our AlarmAck ends its repetition.
void ControllerEngine::onAlarmFrame(bb::ByteSpan payload)
{
    if (m_lastSourceMac != m_selectedDeviceMac)
        return;
    const auto rta = ReadRtaHeader(payload);
    if (!rta)
        return;
    if (rta->type() == kRtaAck) {
        if (m_alarmAckPending && rta->ackSeq == m_rtaSendSeq) {
            m_alarmAckPending = false;
            m_rtaSendSeq = NextRtaSeq(m_rtaSendSeq);
        }
        return;
    }
    if (rta->type() != kRtaData)
        return;
    const bool repeated = rta->sendSeq == m_rtaDeviceSeq;
    if (!repeated)
        line(m_texts.alarm);
    BuildRtaAck(m_frame, m_rtDeviceMac, m_ownMac, *rta);
    m_port.sendFrame(m_frame.span());
    if (repeated)
        return;
    m_rtaDeviceSeq = rta->sendSeq;
    const auto alarm = ReadAlarmNotification(rta->varPart);
    if (!alarm || m_alarmAckPending)
        return;
    AlarmAckParams p;
    p.dstEndpoint = rta->srcEndpoint;
    p.srcEndpoint = rta->dstEndpoint;
    p.sendSeq = m_rtaSendSeq;
    p.ackSeq = rta->sendSeq;
    p.alarm = *alarm;
    BuildAlarmAck(m_alarmAck, m_rtDeviceMac, m_ownMac, p);
    m_port.sendFrame(m_alarmAck.span());
    m_alarmAckPending = true;
    m_alarmAckRetries = 3;  // RTARetries of the Connect request
}

bool ControllerEngine::sendOutput(bb::ByteSpan userData)
{
    if (m_connectionState == 0) {
        line(m_texts.hint01);
        line(m_texts.hint02);
        line(m_texts.hint03);
        push(HolvastEvent::Kind::SendRefused);
        return false;
    }
    const std::size_t n = std::min<std::size_t>(userData.size(), m_settings.outputLength);
    std::copy_n(userData.begin(), n, m_outputImage.begin());
    line(m_texts.copySenddata);
    return true;
}

}  // namespace holvast
