// The controller engine's common parts: events, settings, the frame dispatch by
// FrameID and the deadlines.
#include "profinet/core/controller_engine.h"

#include <algorithm>

#include "common/core/xstrings.h"

namespace holvast {

std::string Describe(const HolvastEvent& e)
{
    using K = HolvastEvent::Kind;
    switch (e.kind) {
    case K::StateLine: return "state;" + e.text;
    case K::ShowState: return "show-state";
    case K::StatePanel: return "panel;" + e.text;
    case K::DiagLine: return "diag;" + e.text;
    case K::Message: return "message;" + e.text;
    case K::DeviceFound: return "device;" + std::to_string(e.code) + ";" + e.text;
    case K::ScanEnded: return "scan-ended;" + std::to_string(e.code);
    case K::DcpDone:
        return "dcp-done;" + std::to_string(e.code) + ";" + std::to_string(e.result) + ";" + std::to_string(e.setResult);
    case K::StartBegun: return "start-begun";
    case K::StartEnded: return e.ok ? "start-ended;running" : "start-ended;failed";
    case K::Stopped: return "stopped";
    case K::FirstInput: return "first-input";
    case K::Input: {
        std::string hex = bb::BytesToHex(e.bytes);
        while (!hex.empty() && hex.back() == ' ')
            hex.pop_back();
        return "input;" + hex;
    }
    case K::DeviceTimedOut: return "timed-out";
    case K::SendRefused: return "send-refused";
    case K::ScanDone: return "scan-done;" + std::to_string(e.code) + ";" + std::to_string(e.result);
    case K::StationShown: return "station;" + std::to_string(e.code);
    case K::ScanLabel: return "label;" + e.text;
    case K::ScanLabelDot: return "label-dot";
    case K::DialogWait: return "dialog-wait;" + std::to_string(e.code);
    case K::BusyWait: return e.ok ? "busy;on" : "busy;off";
    case K::SetAllowed: return e.ok ? "set-allowed;yes" : "set-allowed;no";
    case K::StartAllowed: return e.ok ? "start-allowed;yes" : "start-allowed;no";
    case K::FactoryResetAllowed: return "factory-reset-allowed";
    case K::StationNamePanel: return "name-panel;" + e.text;
    case K::ScanClosed: return "scan-closed";
    case K::SetEnded: return e.ok ? "set-ended;ok" : "set-ended;refused";
    case K::StartTimedOut: return "start-timed-out";
    case K::Im0: return std::string(e.ok ? "" : "im0-failed;") + e.text;
    }
    return "?";
}

ControllerTiming ControllerTiming::shortWaits()
{
    ControllerTiming t;
    t.identifyAllWaitMs = 300;  // a simulator answers at once; a silent network ends sooner
    t.setWaitMs = 300;
    t.scanCollectMs = 400;
    t.identifyByNameWaitMs = 1000;
    t.startPauseMs = 50;
    t.nameAttemptPauseMs = 100;
    t.restartIntervalMs = 500;
    t.restartPauseMs = 100;
    return t;
}

void ControllerEngine::push(HolvastEvent::Kind kind, std::string text)
{
    HolvastEvent e{kind};
    e.text = std::move(text);
    m_events.push(std::move(e));
}

void ControllerEngine::both(const std::string& text)
{
    push(HolvastEvent::Kind::StateLine, text);
    push(HolvastEvent::Kind::StatePanel, text);
}

void ControllerEngine::setSettings(const ControllerSettings& s)
{
    m_settings = s;
    if (s.layout) {
        m_settings.inputLength = std::min<std::uint16_t>(s.layout->inputLength, kMaxDataLength);
        m_settings.outputLength = std::min<std::uint16_t>(s.layout->outputLength, kMaxDataLength);
        return;
    }
    m_settings.inputLength = std::clamp<std::uint16_t>(s.inputLength, 1, kMaxDataLength);
    m_settings.outputLength = std::clamp<std::uint16_t>(s.outputLength, 1, kMaxDataLength);
}

ModuleIdents ControllerEngine::moduleIdents() const
{
    return EffectiveModuleIdents(m_settings.moduleIdents, m_settings.inputLength, m_settings.outputLength);
}

// DispatchFrame: every frame updates LastSourceMac; PROFINET frames go on by FrameID.
void ControllerEngine::onFrame(bb::ByteSpan frame, Millis now)
{
    if (const auto src = ReadSourceMac(frame))
        m_lastSourceMac = *src;
    const auto pn = ReadPnFrame(frame);
    if (!pn)
        return;
    // The input frames of our AR are those of the device that accepted the
    // Connect, on the FrameID its input IOCRBlockRes gave: another station's frame,
    // or another relation's, must neither feed the watchdog nor the input image.
    if (pn->frameId == m_inputFrameId) {
        if (m_arAccepted && m_lastSourceMac == m_rtDeviceMac)
            onInputFrame(pn->payload, now);
        return;
    }
    switch (pn->frameId) {
    case kFrameIdAlarmLow: onAlarmFrame(pn->payload); break;
    case kFrameIdDcpGetSet: onSetResponse(pn->payload); break;
    case kFrameIdDcpIdentifyRes: onIdentifyResponse(pn->payload, now); break;
    default: break;  // other RT frames, other controllers' identify requests
    }
}

std::optional<Millis> ControllerEngine::nextDeadline() const
{
    return bb::Earliest({m_dcpDeadline.at(), m_startDeadline.at(), m_restartDeadline.at(), m_outputDeadline.at(),
                         m_recordRead.at()});
}

void ControllerEngine::onTime(Millis now)
{
    if (m_dcpDeadline.due(now)) {
        m_dcpDeadline.clear();
        dcpWaitEnded(false, now);
    }
    if (m_startDeadline.due(now)) {
        m_startDeadline.clear();
        startStep(now);
    }
    if (m_restartDeadline.due(now)) {
        m_restartDeadline.clear();
        restartTick(now);
    }
    if (m_outputDeadline.due(now))
        cyclicStep(now);
    if (m_recordRead.due(now))
        recordReadEnded(false, "no answer to the I&M0 read");
}

}  // namespace holvast
