// Dpv1Client is the master's DPV1 class 2 side: the connections the tool creates,
// and its requests on them (Initiate, Read, Data transport, Abort), one at a time
// in the order queued. A request goes on the FdlLink it is given; the slave's
// answer to it (or the slave's "not ready yet", which is polled for again up to a
// bound) comes back from the owner by onAnswer. Each request ends in one result
// record, a confirmation or an indication, that the owner takes. Requests that need
// no bus (a Read on a connection not initiated, an Abort of one never opened) are
// answered at once.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>

#include "common/core/engine.h"
#include "profibus/core/driver_records.h"
#include "profibus/core/fdl_link.h"

namespace tolvik {

class Dpv1Client {
public:
    Dpv1Client(FdlLink& link, DriverTiming timing) : m_link(link), m_timing(timing) {}

    std::uint32_t createConnection();
    // False when there is no such connection. Its requests that have not gone out
    // go with it; one on the line ends when its answer (or silence) comes and
    // finds no connection.
    bool destroyConnection(std::uint32_t reference);
    // Why `request` cannot be queued (DP_GENERIC_ERROR for an unknown connection or
    // service, DP_ILL_ADDRESS, DP_BAD_LENGTH), or DP_NO_ERROR once it is queued.
    std::uint8_t queue(const TDPERequest& request);
    bool hasWork() const { return !m_jobs.empty(); }

    enum class Start { OnLine, Settled };
    // Starts the first queued request: on the line, or settled at once (answered
    // without the bus, or dropped with its connection) so the next may follow.
    Start startNext(Millis now);
    // The outcome of the request on the line.
    void onAnswer(const std::optional<fdl::Telegram>& answer, Millis now);
    // The line is gone: every queued request ends (an Abort as Closed, any other as
    // an abort indication) and no connection stays initiated.
    void onLinkLost();
    void clear();

    std::optional<TDPEResult> takeResult() { return m_results.take(); }

private:
    struct Connection {
        std::uint32_t reference = 0;
        std::uint8_t slave = 0;
        bool initiated = false;
        std::uint8_t sap = 0;  // the slave's connection SAP
    };

    struct Job {
        std::uint32_t reference = 0;
        TDPERequest request;
    };

    // The request settled without the bus: its result, and the next may start.
    Start settle(const TDPEResult& r);
    void sendPdu(Connection& c, std::uint8_t dsap, bb::ByteSpan pdu, Millis now);
    void answered(Connection& c, std::uint32_t service, const fdl::Telegram& a);
    void done();
    Connection* connection(std::uint32_t reference);

    FdlLink& m_link;
    DriverTiming m_timing;
    std::map<std::uint32_t, Connection> m_connections;
    std::uint32_t m_nextReference = 1;
    std::deque<Job> m_jobs;
    bool m_onLine = false;  // the first job's request is on the line
    int m_polls = 0;
    bb::EventQueue<TDPEResult> m_results;
};

}  // namespace tolvik
