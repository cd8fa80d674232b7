// What the driver's thread needs of a back-end: the FDL link the driver sends on,
// the driver's timing for it, and the link's share of time passing. A link is made
// on the driver's thread and used only there (a serial port belongs to the thread
// that opened it).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "profibus/core/dp_driver.h"

namespace tolvik {

class DriverLink {
public:
    virtual ~DriverLink() = default;

    virtual FdlBackend& backend() = 0;
    virtual DriverTiming timing() const = 0;
    // The driver that sends on this link; `changed` is to be called after the link
    // fed it from outside the timer (bytes received), so notices go out and the
    // timer is armed anew; `lost` once when the link's device went away (the
    // driver has been told already), with the reason.
    virtual void attach(DpDriver& driver, std::function<void()> changed,
                        std::function<void(const std::string& reason)> lost) = 0;
    // Time passes: the driver's deadlines and the link's own.
    virtual void onTime(DpDriver& driver, bb::Millis now) = 0;
    virtual std::optional<bb::Millis> nextDeadline(const DpDriver& driver) const = 0;
    // Why the last openBackend failed (DPInit's DP_CONVERTER_FAILED), naming the
    // port; empty when it did not fail or the link cannot say.
    virtual std::string openError() const { return {}; }
};

}  // namespace tolvik
