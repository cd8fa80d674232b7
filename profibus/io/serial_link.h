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
// On the line every telegram is its own write and waits for the synchronization
// time after the end of the one before it, sent or received, the token included
// (LinePacer): the link holds telegrams until then and knows from the baud rate
// when a telegram has left the adapter, and from the driver's output queue when it
// has not yet. The timer that releases a held telegram has whole milliseconds, so
// a gap is the idle time rounded up to the next millisecond at most. Where the
// adapter's driver offers low latency it is asked for it.
//
// The port text of the driver's parameters is a device path (/dev/ttyUSB0) or COMn.
// A port that goes away while open (an adapter unplugged, a line hung up) stops the
// driver's bus work and is reported once to the link's owner.
#pragma once

#include <QString>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>

#include "common/core/bytes.h"
#include "profibus/core/line_pacer.h"
#include "profibus/io/driver_link.h"

namespace bb {
class DeadlineTimer;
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

    // Called on the link's thread with the time (steady clock, microseconds) and the
    // bytes of every write to the adapter, for benchmarks and tests of the gaps.
    using WriteObserver = std::function<void(LinePacer::Micros at, const QByteArray& bytes)>;
    void setWriteObserver(WriteObserver observer) { m_writeObserver = std::move(observer); }
    // The same for every read from the adapter.
    void setReadObserver(WriteObserver observer) { m_readObserver = std::move(observer); }
    // Whether the adapter's driver took the request for low latency.
    bool lowLatency() const { return m_lowLatency; }
    // Telegram bytes written and read, for the narrating simulator and benchmarks.
    long long bytesWritten() const { return m_written; }
    long long bytesRead() const { return m_read; }
    std::string openError() const override { return m_openError.toStdString(); }

private:
    bool openBackend(const DriverParameters& parameters) override;
    void closeBackend() override;
    bool sendFrame(bb::ByteSpan frame) override;
    void onData();
    // Writes the held telegrams whose time has come; arms the timer for the next.
    void transmitHeld();
    void onPortLost(const QString& reason);

    int m_baud;
    std::unique_ptr<bb::SerialPort> m_port;
    DpDriver* m_driver = nullptr;
    std::function<void()> m_changed;
    std::function<void(const std::string& reason)> m_lost;
    std::chrono::steady_clock::time_point m_lastToken{};
    std::uint8_t m_masterAddress = 0;
    LinePacer m_pacer;
    std::deque<QByteArray> m_held;  // telegrams waiting for the idle time, in order
    std::unique_ptr<bb::DeadlineTimer> m_heldTimer;
    WriteObserver m_writeObserver;
    WriteObserver m_readObserver;
    long long m_written = 0;
    long long m_read = 0;
    QString m_openError;
    bool m_lowLatency = false;
};

}  // namespace tolvik
