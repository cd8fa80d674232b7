// The in-process back-end: the simulated bus with one DP slave model on it. The
// slave is a modular station that accepts every module of the sample GSD file
// (the gateway the demo plays), at the address it is given.
#pragma once

#include "profibus/core/simulated_bus.h"
#include "profibus/io/driver_link.h"

namespace tolvik {

// The slave the simulated back-end and the serial simulator play.
SlaveSettings SampleSlaveSettings(std::uint8_t address);

class SimulatedLink : public DriverLink {
public:
    explicit SimulatedLink(SlaveSettings slave);

    FdlBackend& backend() override { return m_bus; }
    DriverTiming timing() const override { return {}; }
    void attach(DpDriver&, std::function<void()>, std::function<void(const std::string&)>) override {}
    void onTime(DpDriver& driver, bb::Millis now) override { m_bus.run(driver, now); }
    std::optional<bb::Millis> nextDeadline(const DpDriver& driver) const override { return m_bus.nextDeadline(driver); }

    SimulatedBus& bus() { return m_bus; }

private:
    SimulatedBus m_bus;
};

}  // namespace tolvik
