// The operator's procedure around the controller engine: the scan dialog's steps,
// factory reset's wait, and the command that waits for a DCP procedure.
#include "profinet/core/commissioning.h"

#include <utility>

#include "common/core/ipv4_text.h"

namespace holvast {

namespace {

using K = HolvastEvent::Kind;

// What only a window shows: a run without one keeps its outcomes and messages.
bool IsNarration(K kind)
{
    switch (kind) {
    case K::StateLine:
    case K::StatePanel:
    case K::StationShown:
    case K::ScanLabel:
    case K::ScanLabelDot:
    case K::DialogWait:
    case K::BusyWait:
    case K::SetAllowed:
    case K::StartAllowed:
    case K::FactoryResetAllowed:
    case K::StationNamePanel: return true;
    default: return false;
    }
}

// The station name as the device wrote it, up to its first zero; its bytes are
// Latin-1 characters.
std::string StationNameText(const DeviceRow& row)
{
    std::string out;
    for (const std::uint8_t b : row.nameOfStation) {
        if (b == 0)
            break;
        if (b < 0x80) {
            out += char(b);
        } else {
            out += char(0xC0 | (b >> 6));
            out += char(0x80 | (b & 0x3F));
        }
    }
    return out;
}

std::string Trimmed(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

CommissioningTiming CommissioningTiming::shortWaits()
{
    CommissioningTiming t;
    t.controller = ControllerTiming::shortWaits();
    t.notFoundCloseMs = 400;
    t.setPauseMs = 100;
    t.ipWriteMs = 550;
    t.deviceWritingMs = 1050;
    t.factoryResetWaitMs = 500;
    return t;
}

CommissioningTiming CommissioningTiming::withoutDialog(const ControllerTiming& controller)
{
    CommissioningTiming t;
    t.controller = controller;
    t.notFoundCloseMs = 0;
    t.setPauseMs = 0;
    t.ipWriteMs = 0;
    t.deviceWritingMs = 0;
    return t;
}

void Commissioning::setTiming(const CommissioningTiming& t)
{
    m_timing = t;
    m_engine.setTiming(t.controller);
}

// ---- events ----------------------------------------------------------------------

void Commissioning::push(K kind, std::string text)
{
    if (!m_options.narrate && IsNarration(kind))
        return;
    HolvastEvent e{kind};
    e.text = std::move(text);
    m_events.push(std::move(e));
}

void Commissioning::pushFlag(K kind, bool ok)
{
    if (!m_options.narrate && IsNarration(kind))
        return;
    HolvastEvent e{kind};
    e.ok = ok;
    m_events.push(std::move(e));
}

void Commissioning::pushCode(K kind, int code, int result)
{
    if (!m_options.narrate && IsNarration(kind))
        return;
    HolvastEvent e{kind};
    e.code = code;
    e.result = result;
    m_events.push(std::move(e));
}

void Commissioning::line(const std::string& text)
{
    push(K::StateLine, text);
}

void Commissioning::panel(const std::string& text)
{
    push(K::StatePanel, text);
}

void Commissioning::both(const std::string& text)
{
    line(text);
    panel(text);
}

void Commissioning::absorb(Millis now)
{
    while (std::optional<HolvastEvent> e = m_engine.takeEvent()) {
        m_events.push(*e);
        follow(*e, now);
    }
}

void Commissioning::follow(const HolvastEvent& e, Millis now)
{
    switch (e.kind) {
    case K::ScanEnded:
        if (m_step == Step::Collecting)
            scanEnded(e.code, now);
        runDeferred(now);
        return;
    case K::DcpDone:
        if (e.code == int(DcpRequest::SetIp) && m_ipSent && !m_ipAnswered) {
            m_ipAnswered = true;
            m_ipResult = e.setResult;
            if (m_ipResult != 0) {
                push(K::Message, "Error setting IP-Address");
                if (m_options.stopAtRefusedAddress) {
                    m_step = Step::Choosing;
                    finishScan();
                    pushFlag(K::SetEnded, false);
                }
            }
            if (m_step == Step::IpWrite && !m_stepDeadline.armed())
                addressDone(now);
        } else if (e.code == int(DcpRequest::SetName) && m_nameSent && !m_nameAnswered) {
            m_nameAnswered = true;
            m_nameResult = e.setResult;
            if (m_step == Step::Writing && !m_stepDeadline.armed())
                setDone();
        } else if (e.code == int(DcpRequest::FactoryReset)) {
            m_factoryResult = e.setResult;
        }
        runDeferred(now);
        return;
    case K::FirstInput:
    case K::Stopped: m_startLimit.clear(); return;
    case K::StartEnded:
        if (!e.ok)
            m_startLimit.clear();
        return;
    default: return;
    }
}

std::optional<Millis> Commissioning::nextDeadline() const
{
    return bb::Earliest({m_stepDeadline.at(), m_dotDeadline.at(), m_factoryDeadline.at(), m_startLimit.at()});
}

void Commissioning::onTime(Millis now)
{
    absorb(now);
    if (m_dotDeadline.due(now)) {
        push(K::ScanLabelDot);
        if (--m_dotsLeft > 0)
            m_dotDeadline.arm(*m_dotDeadline.at() + m_dotStep);
        else
            m_dotDeadline.clear();
    }
    if (m_stepDeadline.due(now)) {
        m_stepDeadline.clear();
        switch (m_step) {
        case Step::NotFoundClosing: finishScan(); break;
        case Step::IpPause: sendAddress(now); break;
        case Step::IpWrite:
            if (m_ipAnswered)
                addressDone(now);
            break;  // else the Set's own wait ends it
        case Step::NamePause: writingStep(now); break;
        case Step::Writing:
            if (m_nameAnswered)
                setDone();
            break;
        default: break;
        }
    }
    if (m_factoryDeadline.due(now)) {
        m_factoryDeadline.clear();
        factoryResetDone();
    }
    if (m_startLimit.due(now)) {
        m_startLimit.clear();
        push(K::StartTimedOut);
    }
    absorb(now);
}

// ---- the scan ----------------------------------------------------------------------

Commissioning::ScanStart Commissioning::scan(Millis now)
{
    if (m_step != Step::Idle || m_engine.connectionState() == 3)
        return ScanStart::NotNow;
    if (!m_engine.scan(now)) {
        absorb(now);
        return ScanStart::Busy;
    }
    absorb(now);
    m_row = -1;
    m_deviceFlag = false;
    m_step = Step::Collecting;
    pushCode(K::DialogWait, m_timing.controller.scanCollectMs);
    pushFlag(K::SetAllowed, false);
    return ScanStart::Begun;
}

int Commissioning::chooseStation(int devices) const
{
    if (devices <= 0)
        return -1;
    if (m_options.choice == StationChoice::FirstAnswer)
        return 0;
    int firstDevice = -1;
    for (int i = 0; i < devices; ++i) {
        const DeviceRow& row = m_engine.device(std::size_t(i));
        if (FilterStationName(row.nameOfStation) == m_wantedName)
            return i;
        if (firstDevice < 0 && row.deviceFlag)
            firstDevice = i;
    }
    return firstDevice >= 0 ? firstDevice : 0;
}

void Commissioning::scanEnded(int devices, Millis now)
{
    pushCode(K::DialogWait, 0);
    const int row = chooseStation(devices);
    if (row < 0) {
        pushCode(K::ScanDone, devices, row);
        both(m_texts.devNotFound);
        push(K::ScanLabel, m_texts.devNotFound);
        m_step = Step::NotFoundClosing;
        pushCode(K::DialogWait, m_timing.notFoundCloseMs);
        m_stepDeadline.arm(now + Millis(m_timing.notFoundCloseMs));
        return;
    }
    both(m_texts.devFound);
    push(K::ScanLabel, m_texts.devFound);
    m_row = row;
    showStation(row);
    pushCode(K::ScanDone, devices, row);
    const DeviceRow& chosen = m_engine.device(std::size_t(row));
    m_deviceFlag = chosen.deviceFlag != 0;
    m_step = Step::Choosing;
    if (!m_deviceFlag) {
        // The station named no device: it cannot be Set until the dialog is closed.
        both(m_texts.devNotFound);
        push(K::ScanLabel, m_texts.devNotFound);
        return;
    }
    push(K::FactoryResetAllowed);
    line(m_texts.devZerrik);
    line("Name:" + StationNameText(chosen));
    line("IP-Addr:" + bb::LongToIp(chosen.ip));
    pushFlag(K::SetAllowed, true);
    pushFlag(K::StartAllowed, startAllowed());
}

const DeviceRow* Commissioning::station() const
{
    if (m_row < 0 || std::size_t(m_row) >= m_engine.deviceCount())
        return nullptr;
    return &m_engine.device(std::size_t(m_row));
}

void Commissioning::showStation(int row)
{
    if (row < 0 || std::size_t(row) >= m_engine.deviceCount())
        return;
    m_engine.selectDevice(m_engine.device(std::size_t(row)).mac);
    pushCode(K::StationShown, row);
}

// While answers are still collected the dialog's list fills by itself: only the
// end of the scan chooses.
void Commissioning::selectStation(int row, Millis)
{
    if (m_step == Step::Collecting)
        return;
    m_row = row;
    showStation(row);
    if (m_step == Step::Choosing && m_deviceFlag)
        pushFlag(K::StartAllowed, startAllowed());
}

void Commissioning::setWanted(const std::string& name, const std::string& ipText, Millis)
{
    m_wantedName = name;
    m_wantedIp = ipText;
    if (m_step == Step::Choosing && m_deviceFlag)
        pushFlag(K::StartAllowed, startAllowed());
}

// The station name must equal the wanted one: a device named "nexilus-pn-2" is
// renamed to "nexilus-pn", not taken for it.
bool Commissioning::nameMatches() const
{
    const DeviceRow* row = station();
    return row && FilterStationName(row->nameOfStation) == m_wantedName;
}

bool Commissioning::startAllowed() const
{
    const DeviceRow* row = station();
    return row && bb::LongToIp(row->ip) == Trimmed(m_wantedIp) && nameMatches();
}

// The dialog was closed: what the scan found is summed up and the Start and
// FactoryReset menus follow it.
void Commissioning::finishScan()
{
    const bool scanned = m_step == Step::Choosing;
    m_step = Step::Idle;
    m_stepDeadline.clear();
    m_dotDeadline.clear();
    if (const DeviceRow* row = station(); scanned && row) {
        if (m_deviceFlag) {
            line(m_texts.showSetval);
            line("Name:" + StationNameText(*row));
            line("IP-Addr:" + bb::LongToIp(row->ip));
        }
        push(K::FactoryResetAllowed);
        pushFlag(K::StartAllowed, startAllowed());
        if (m_deviceFlag && nameMatches())
            push(K::StationNamePanel, m_wantedName);
    }
    push(K::ScanClosed);
}

void Commissioning::closeScan(Millis)
{
    if (m_step == Step::Idle || setRunning())
        return;  // a Set closes the dialog itself when the device is through
    finishScan();
}

// ---- Set ----------------------------------------------------------------------------

bool Commissioning::setRunning() const
{
    return m_step == Step::IpPause || m_step == Step::IpWrite || m_step == Step::NamePause || m_step == Step::Writing;
}

bool Commissioning::setToWanted(std::uint32_t mask, Millis now)
{
    const DeviceRow* row = station();
    if (!row)
        return false;
    SetPlan plan;
    if (bb::LongToIp(row->ip) != Trimmed(m_wantedIp)) {
        const std::uint32_t ip = bb::IpToLong(Trimmed(m_wantedIp));
        plan.address = SetPlan::Address{ip, mask, ip};
    }
    if (!nameMatches())
        plan.name = m_wantedName;
    return set(plan, now);
}

bool Commissioning::set(const SetPlan& plan, Millis now)
{
    if (m_step != Step::Choosing || !station() || (m_options.setNeedsDeviceId && !m_deviceFlag))
        return false;
    pushFlag(K::SetAllowed, false);
    if (m_engine.dcpBusy()) {
        // Signal still waits its time: the Sets follow it rather than being refused.
        m_deferred = Deferred::Set;
        m_deferredPlan = plan;
        return true;
    }
    m_plan = plan;
    beginSet(now);
    return true;
}

void Commissioning::beginSet(Millis now)
{
    m_ipSent = m_nameSent = false;
    m_ipAnswered = m_nameAnswered = false;
    m_ipResult = m_nameResult = 0;
    if (m_plan.address) {
        panel(m_texts.set);
        m_step = Step::IpPause;
        m_stepDeadline.arm(now + Millis(m_timing.setPauseMs));
        return;
    }
    nameStep(now);
}

void Commissioning::sendAddress(Millis now)
{
    line(m_texts.ipSetting);
    const SetPlan::Address& a = *m_plan.address;
    m_ipSent = m_engine.setIp(a.ip, a.mask, a.gateway, now);
    m_ipAnswered = !m_ipSent;
    absorb(now);
    m_step = Step::IpWrite;
    pushCode(K::DialogWait, m_timing.ipWriteMs);
    dots(11, m_timing.ipWriteMs, now);
    m_stepDeadline.arm(now + Millis(m_timing.ipWriteMs));
}

void Commissioning::addressDone(Millis now)
{
    nameStep(now);
}

void Commissioning::nameStep(Millis now)
{
    if (!m_plan.name) {
        writingStep(now);
        return;
    }
    panel(m_texts.set);
    line(m_texts.nameSetting);
    m_nameSent = m_engine.setName(*m_plan.name, now);
    m_nameAnswered = !m_nameSent;
    absorb(now);
    m_step = Step::NamePause;
    m_stepDeadline.arm(now + Millis(m_timing.setPauseMs));
}

void Commissioning::writingStep(Millis now)
{
    if (!m_ipSent && !m_nameSent) {
        m_step = Step::Choosing;
        finishScan();
        pushFlag(K::SetEnded, true);
        return;
    }
    m_step = Step::Writing;
    line(m_texts.deviceWriting);
    pushCode(K::DialogWait, m_timing.deviceWritingMs);
    dots(21, m_timing.deviceWritingMs, now);
    m_stepDeadline.arm(now + Millis(m_timing.deviceWritingMs));
}

void Commissioning::setDone()
{
    m_step = Step::Choosing;
    finishScan();
    if (m_nameSent && m_nameResult != 0)
        push(K::Message, "Error setting name");
    const bool ok = m_ipResult == 0 && m_nameResult == 0;
    both(ok ? m_texts.setOk : m_texts.setFail);
    pushFlag(K::SetEnded, ok);
}

void Commissioning::dots(int count, int ms, Millis now)
{
    m_dotDeadline.clear();
    if (!m_options.narrate || count <= 0 || ms <= 0)
        return;
    m_dotsLeft = count;
    m_dotStep = Millis(ms / count);
    m_dotDeadline.arm(now + m_dotStep);
}

// ---- Signal, FactoryReset, Start ------------------------------------------------------

bool Commissioning::signal(Millis now)
{
    if (setRunning() || m_step == Step::Collecting || !station())
        return false;
    const bool taken = m_engine.signal(now);
    absorb(now);
    return taken;
}

bool Commissioning::factoryReset(Millis now)
{
    both(m_texts.factory);
    sendFactoryReset(now);
    return true;
}

void Commissioning::sendFactoryReset(Millis now)
{
    m_factoryResult = kDcpTimeout;
    if (!m_engine.factoryReset(now)) {
        if (m_engine.dcpBusy())
            m_deferred = Deferred::FactoryReset;
        absorb(now);
        return;
    }
    absorb(now);
    pushFlag(K::BusyWait, true);
    m_factoryDeadline.arm(now + Millis(m_timing.factoryResetWaitMs));
}

// Only an answer without error is reported as done.
void Commissioning::factoryResetDone()
{
    pushFlag(K::BusyWait, false);
    if (m_factoryResult == 0)
        both(m_texts.factoryOk);
    else
        both(m_texts.setFail + " (" + std::to_string(m_factoryResult) + ")");
}

bool Commissioning::start(Millis now, std::optional<Millis> limit)
{
    const bool began = m_engine.startConnection(now);
    if (!began && m_engine.dcpBusy()) {
        m_deferred = Deferred::Start;
        m_deferredLimit = limit;
        absorb(now);
        return true;
    }
    if (began && limit)
        m_startLimit.arm(now + *limit);
    absorb(now);
    return began;
}

// A command that waited for the DCP procedure before it: the Sets only while their
// station is still shown, Start only while the menu would still offer it.
void Commissioning::runDeferred(Millis now)
{
    if (m_engine.dcpBusy())
        return;
    switch (std::exchange(m_deferred, Deferred::None)) {
    case Deferred::None: return;
    case Deferred::Set:
        if (m_step == Step::Choosing) {
            m_plan = m_deferredPlan;
            beginSet(now);
        }
        return;
    case Deferred::FactoryReset: sendFactoryReset(now); return;
    case Deferred::Start:
        if (!setRunning() && !(m_step == Step::Choosing && m_deviceFlag))
            start(now, m_deferredLimit);
        return;
    }
}

}  // namespace holvast
