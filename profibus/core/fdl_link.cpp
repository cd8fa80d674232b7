#include "profibus/core/fdl_link.h"

namespace tolvik {

namespace fc = fdl::fc;

void FdlLink::request(const fdl::Telegram& t, std::uint8_t station, Asker asker, Millis now)
{
    send(t, station, asker == Asker::Slave ? Purpose::Slave : Purpose::Dpv1, now);
}

void FdlLink::send(const fdl::Telegram& t, std::uint8_t station, Purpose purpose, Millis now)
{
    Transaction tx;
    tx.frame = fdl::Encode(t);
    tx.station = station;
    tx.purpose = purpose;
    m_tx = tx;
    // A station that has just answered hears the next request only after the
    // synchronization time; the request waits for it rather than the caller.
    const std::optional<Millis> idleEnd =
        m_lastByteIn && m_timing.syncIdleMs > 0 ? std::optional(*m_lastByteIn + Millis(m_timing.syncIdleMs))
                                                : std::nullopt;
    if (idleEnd && *idleEnd > now) {
        m_tx->deadline.arm(*idleEnd);
        return;
    }
    transmit(now);
}

// One try of the request on the line: its slot time starts now.
void FdlLink::transmit(Millis now)
{
    m_tx->onLine = true;
    ++m_tx->tries;
    m_tx->deadline.arm(now + Millis(slotTimeMs()));
    m_reader.reset();
    ++m_sent;
    m_backend.sendFrame(m_tx->frame.span());
}

int FdlLink::slotTimeMs() const
{
    // The GAP's short answer has a slot time of its own when one is set.
    if (m_tx && m_tx->purpose == Purpose::Gap && m_timing.gapSlotTimeMs > 0)
        return m_timing.gapSlotTimeMs;
    return m_timing.slotTimeMs;
}

std::optional<Millis> FdlLink::nextDeadline() const
{
    if (!m_tx)
        return std::nullopt;
    return m_tx->deadline.at();
}

std::optional<FdlLink::Outcome> FdlLink::onReceive(bb::ByteSpan bytes, Millis now)
{
    if (!bytes.empty()) {
        m_lastByteIn = now;
        // The line is not idle: a request held for the idle time waits on from now.
        if (m_tx && !m_tx->onLine)
            m_tx->deadline.arm(now + Millis(m_timing.syncIdleMs));
    }
    std::optional<Outcome> outcome;
    m_reader.feed(bytes, [&](const fdl::Telegram& t) {
        if (!outcome)
            outcome = onTelegram(t);
    });
    return outcome;
}

std::optional<FdlLink::Outcome> FdlLink::onTime(Millis now)
{
    if (!m_tx || !m_tx->deadline.due(now))
        return std::nullopt;
    if (!m_tx->onLine) {
        transmit(now);
        return std::nullopt;
    }
    return onNoAnswer(now);
}

std::optional<FdlLink::Outcome> FdlLink::onTelegram(const fdl::Telegram& t)
{
    if (!m_tx || !m_tx->onLine)
        return std::nullopt;  // nothing asked: not ours
    // A token is never an answer; anything but a short acknowledgement must be a
    // response from the station asked, to this master.
    if (t.kind == fdl::Kind::Sd4 || (t.kind != fdl::Kind::ShortAck &&
                                     (t.isRequest() || t.da != m_timing.masterAddress || t.sa != m_tx->station)))
        return std::nullopt;
    countGarbled(false);  // the telegram itself is still in the reader
    return end(t);
}

std::optional<FdlLink::Outcome> FdlLink::onNoAnswer(Millis now)
{
    countGarbled(true);
    // The GAP asks each station once: silence there is an answer of its own.
    if (m_tx->tries <= m_timing.retries && m_tx->purpose != Purpose::Gap) {
        ++m_repeats;
        transmit(now);  // the same frame: frame count bit unchanged
        return std::nullopt;
    }
    return end(std::nullopt);
}

std::optional<FdlLink::Outcome> FdlLink::end(const std::optional<fdl::Telegram>& answer)
{
    const Transaction tx = *m_tx;
    m_tx.reset();
    switch (tx.purpose) {
    case Purpose::Gap:
        gapAnswer(answer);
        return std::nullopt;
    case Purpose::Slave:
        return Outcome{Asker::Slave, tx.station, answer};
    case Purpose::Dpv1:
        return Outcome{Asker::Dpv1, tx.station, answer};
    }
    return std::nullopt;
}

void FdlLink::countGarbled(bool cutShortCounts)
{
    const bool dropped = m_reader.droppedBytes() != m_droppedSeen;
    if (dropped || (cutShortCounts && m_reader.pending() > 0))
        ++m_bad;
    m_droppedSeen = m_reader.droppedBytes();
}

// ---- the GAP update ---------------------------------------------------------------

std::uint8_t FdlLink::nextGapAddress(std::uint8_t after) const
{
    const int span = int(m_timing.highestStationAddress) + 1;
    for (int step = 1; step <= span; ++step) {
        const auto a = std::uint8_t((after + step) % span);
        if (a != m_timing.masterAddress)
            return a;
    }
    return m_timing.masterAddress;  // no GAP: HSA leaves no other address
}

bool FdlLink::startGapRequest(Millis now)
{
    if (m_timing.gapUpdateMs <= 0 || m_tx)
        return false;
    if (!m_gapDue) {
        m_gapDue = now + Millis(m_timing.gapUpdateMs);
        m_gapAddress = m_timing.masterAddress;
        return false;
    }
    if (now < *m_gapDue)
        return false;
    const std::uint8_t next = nextGapAddress(m_gapAddress);
    m_gapDue = now + Millis(m_timing.gapUpdateMs);
    if (next == m_timing.masterAddress)
        return false;
    m_gapAddress = next;
    ++m_gapRequests;
    send(fdl::MakeFdlStatusRequest(next, m_timing.masterAddress), next, Purpose::Gap, now);
    return true;
}

void FdlLink::gapAnswer(const std::optional<fdl::Telegram>& a)
{
    GapStation& g = m_gap[m_gapAddress];
    if (!a) {
        g = GapStation::Absent;
        return;
    }
    if (a->kind != fdl::Kind::Sd1)
        return;  // no status answer: the type stays as it was
    switch (a->fc & fc::kStationType) {
    case fc::kSlaveStation: g = GapStation::Slave; break;
    case fc::kMasterNotReady: g = GapStation::MasterNotReady; break;
    case fc::kMasterReady: g = GapStation::MasterReady; break;
    default: g = GapStation::MasterInRing; break;
    }
}

// ---- the line's state -------------------------------------------------------------

void FdlLink::abandon()
{
    m_tx.reset();
    m_reader.reset();
}

void FdlLink::reset()
{
    abandon();
    m_lastByteIn.reset();
    m_gap.fill(GapStation::Unknown);
    m_gapDue.reset();
    m_gapAddress = 0;
    for (auto& c : m_frameCount)
        c.restart();
}

}  // namespace tolvik
