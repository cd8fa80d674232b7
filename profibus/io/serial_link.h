// The serial back-end: the driver's FDL telegrams on an RS-485 adapter at 8E1,
// bytes received handed to the driver as they come. The link keeps the line's rule
// that the driver does not know: the token of a master alone on the bus, which it
// passes to itself once per rotation so that a station listening for a master sees
// one. Slot time, retries and the synchronization time (33 idle bit times before
// every request, after the last byte received; a deadline of the driver's FDL link)
// come from the baud rate (SerialDriverTiming), and so does the GAP update the
// driver runs (one address asked for its FDL status every ten rotations); a second
// master it finds is never admitted.
//
// The port text of the driver's parameters is a device path (/dev/ttyUSB0) or COMn.
// A port that goes away while open (an adapter unplugged, a line hung up) stops the
// driver's bus work and is reported once to the link's owner.
#pragma once

#include <QString>

#include <chrono>
#include <memory>

#include "common/core/bytes.h"
#include "profibus/io/driver_link.h"

namespace bb {
class SerialPort;
}

namespace tolvik {

class SerialLink : public DriverLink, private FdlBackend {
public:
    // Token rotation of the lone master: a token telegram at most this often.
    static constexpr int kTokenRotationMs = 100;

    explicit SerialLink(int baud);
    ~SerialLink() override;

    FdlBackend& backend() override { return *this; }
    DriverTiming timing() const override;
    void attach(DpDriver& driver, std::function<void()> changed,
                std::function<void(const std::string& reason)> lost) override;
    void onTime(DpDriver& driver, bb::Millis now) override;
    std::optional<bb::Millis> nextDeadline(const DpDriver& driver) const override;

    // Telegram bytes written and read, for the narrating simulator and benchmarks.
    long long bytesWritten() const { return m_written; }
    long long bytesRead() const { return m_read; }
    std::string openError() const override { return m_openError.toStdString(); }

private:
    bool openBackend(const DriverParameters& parameters) override;
    void closeBackend() override;
    bool sendFrame(bb::ByteSpan frame) override;
    void onData();
    void onPortLost(const QString& reason);

    int m_baud;
    std::unique_ptr<bb::SerialPort> m_port;
    DpDriver* m_driver = nullptr;
    std::function<void()> m_changed;
    std::function<void(const std::string& reason)> m_lost;
    std::chrono::steady_clock::time_point m_lastToken{};
    std::uint8_t m_masterAddress = 0;
    long long m_written = 0;
    long long m_read = 0;
    QString m_openError;
};

}  // namespace tolvik
