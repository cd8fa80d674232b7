#include "profibus/core/simulated_bus.h"

namespace tolvik {

namespace {
// More exchanges than one point in time can need: a guard, not a limit in use.
constexpr int kMaxExchangesPerRun = 10000;
}

DpSlave& SimulatedBus::addSlave(SlaveSettings settings)
{
    m_stations.push_back(Station{DpSlave(std::move(settings)), true});
    return m_stations.back().slave;
}

DpSlave* SimulatedBus::slave(std::uint8_t address)
{
    for (Station& s : m_stations)
        if (s.slave.address() == address)
            return &s.slave;
    return nullptr;
}

void SimulatedBus::setPlugged(std::uint8_t address, bool plugged)
{
    for (Station& s : m_stations)
        if (s.slave.address() == address)
            s.plugged = plugged;
}

bool SimulatedBus::openBackend(const DriverParameters&)
{
    m_open = m_adapter;
    return m_open;
}

bool SimulatedBus::sendFrame(bb::ByteSpan frame)
{
    if (!m_open)
        return false;
    record(frame);
    const fdl::ParseResult p = fdl::Parse(frame);
    if (p.status != fdl::ParseStatus::Ok || p.size != frame.size())
        return true;  // garbage on the wire: nobody answers
    for (Station& s : m_stations) {
        if (!s.plugged)
            continue;
        if (const std::optional<fdl::Telegram> a = s.slave.onRequest(p.telegram, m_now)) {
            if (m_lose > 0) {
                --m_lose;
                continue;
            }
            m_answer = fdl::Encode(*a);
            record(m_answer->span());
        }
    }
    return true;
}

void SimulatedBus::run(DpDriver& driver, Millis now)
{
    m_now = now;
    for (Station& s : m_stations)
        s.slave.onTime(now);
    driver.onTime(now);
    for (int i = 0; i < kMaxExchangesPerRun && m_answer; ++i) {
        const fdl::Frame a = *m_answer;
        m_answer.reset();
        driver.onReceive(a.span(), now);
    }
}

std::optional<Millis> SimulatedBus::nextDeadline(const DpDriver& driver) const
{
    std::optional<Millis> first = driver.nextDeadline();
    for (const Station& s : m_stations)
        first = bb::Earliest({first, s.slave.nextDeadline()});
    return first;
}

void SimulatedBus::record(bb::ByteSpan bytes)
{
    if (m_tracing)
        m_trace.emplace_back(bytes.begin(), bytes.end());
}

}  // namespace tolvik
