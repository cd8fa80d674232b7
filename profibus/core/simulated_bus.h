// The driver's simulated back-end: a bus on which the driver's telegrams reach DP
// slave models in the same process. A slave answers at once; the answer is handed
// back to the driver by run(), never from inside the driver's send, so the driver
// is not re-entered. Slaves can be unplugged to test a station that is gone.
//
// run(now) is the whole bus at one point in time: the slaves' watchdogs, the
// driver's deadlines, then every answer and the requests it leads to, until the bus
// is quiet. The owner calls it when nextDeadline() comes (and after driver calls).
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "common/core/bytes.h"
#include "profibus/core/dp_driver.h"
#include "profibus/core/dp_slave.h"
#include "profibus/core/fdl_telegram.h"

namespace tolvik {

class SimulatedBus : public FdlBackend {
public:
    DpSlave& addSlave(SlaveSettings settings);
    DpSlave* slave(std::uint8_t address);
    // An unplugged slave hears nothing and answers nothing; its clock still runs.
    void setPlugged(std::uint8_t address, bool plugged);
    // The next n answers are lost on the way back (the slave did answer).
    void loseAnswers(int n) { m_lose = n; }
    // DPInit fails with DP_CONVERTER_FAILED while this is false.
    void setAdapterPresent(bool present) { m_adapter = present; }

    bool openBackend(const DriverParameters& parameters) override;
    void closeBackend() override { m_open = false; }
    bool sendFrame(bb::ByteSpan frame) override;

    void run(DpDriver& driver, Millis now);
    // The earliest of the driver's and the slaves' deadlines.
    std::optional<Millis> nextDeadline(const DpDriver& driver) const;

    bool open() const { return m_open; }
    // Every telegram on the bus in order, requests and answers, when tracing.
    void setTracing(bool on) { m_tracing = on; }
    const std::vector<bb::Bytes>& trace() const { return m_trace; }
    void clearTrace() { m_trace.clear(); }

private:
    struct Station {
        DpSlave slave;
        bool plugged = true;
    };
    void record(bb::ByteSpan bytes);

    std::deque<Station> m_stations;  // stable addresses for the references handed out
    bool m_adapter = true;
    bool m_open = false;
    Millis m_now{0};
    std::optional<fdl::Frame> m_answer;
    int m_lose = 0;
    bool m_tracing = false;
    std::vector<bb::Bytes> m_trace;
};

}  // namespace tolvik
