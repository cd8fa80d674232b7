// can-sim with DeviceNet slaves as a program over a real pseudo-terminal: the master
// engine runs in real time on the line (its deadlines as poll time-outs), opens the
// slave, exchanges 20 output and 12 input bytes in fragments, and sees the time-out
// when the simulator is told to fall silent.
#include <gtest/gtest.h>

#include <QProcess>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include "canlink/core/can_link.h"
#include "canlink/core/converter_frame.h"
#include "devicenet/core/devicenet_master.h"

using namespace murvane;

namespace {

// The master with the receive side of the converter link in front of it; its texts
// and changed inputs as it says them.
struct Master : canlink::CanFrameSink {
    std::function<void(const TCANMessage&)> write;
    TRS_DeviceNet dn{*this};
    canlink::CanLink link{[](std::span<const std::uint8_t>) {}};
    std::vector<std::string> texts;
    int changes = 0;

    explicit Master(std::function<void(const TCANMessage&)> w) : write(std::move(w))
    {
        link.setOnReceive([this](const TCANMessage& m) { dn.FrameReceived(m, at); });
    }
    bool sendCan(const TCANMessage& m) override
    {
        write(m);
        return true;
    }
    void drain()
    {
        while (const auto e = dn.events().take()) {
            if (const auto* t = std::get_if<StateChanged>(&*e))
                texts.push_back(t->text);
            else if (std::holds_alternative<InputChanged>(*e))
                ++changes;
        }
    }
    Millis at{0};
};

class Line {
public:
    explicit Line(const QStringList& args)
    {
        m_sim.setProgram(QStringLiteral(CAN_SIM_PATH));
        m_sim.setArguments(args + QStringList{"--quiet"});
        m_sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_sim.start();
        if (!m_sim.canReadLine())
            m_sim.waitForReadyRead(5000);
        const QByteArray path = m_sim.readLine().trimmed();
        m_fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_fd >= 0) {
            termios t{};
            ::tcgetattr(m_fd, &t);
            cfmakeraw(&t);
            ::tcsetattr(m_fd, TCSANOW, &t);
        }
        m_start = std::chrono::steady_clock::now();
    }
    ~Line()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_sim.terminate();
        if (!m_sim.waitForFinished(3000))
            m_sim.kill();
        m_sim.waitForFinished(1000);
    }
    bool ok() const { return m_fd >= 0; }
    void command(const char* line)
    {
        m_sim.write(line);
        m_sim.waitForBytesWritten(1000);
    }
    Millis now() const
    {
        return std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now() - m_start);
    }
    void write(const TCANMessage& m)
    {
        const auto f = canlink::encodeConverterFrame(m);
        if (::write(m_fd, f.buffer.data(), f.size) != f.size)
            ADD_FAILURE() << "short write";
    }
    // Serves the master until want() holds or ms pass: bytes as they come, in reads of
    // at most 100, and its timer when its deadline is reached.
    bool runUntil(Master& m, const std::function<bool()>& want, int ms)
    {
        const Millis end = now() + Millis(ms);
        while (!want()) {
            const Millis t = now();
            if (t >= end)
                return false;
            Millis wait = end - t;
            if (const auto d = m.dn.nextDeadline())
                wait = std::clamp(*d - t, Millis(0), wait);
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(wait.count())) > 0) {
                std::uint8_t buf[canlink::ConverterParser::kMaxRead];
                const ssize_t n = ::read(m_fd, buf, sizeof buf);
                m.at = now();
                if (n > 0)
                    m.link.onRead({buf, static_cast<std::size_t>(n)});
            }
            m.dn.onTime(now());
            m.drain();
        }
        return true;
    }

private:
    QProcess m_sim;
    int m_fd = -1;
    std::chrono::steady_clock::time_point m_start;
};

}  // namespace

TEST(DeviceNetProgram, OpenFragmentedExchangeAndSilence)
{
    Line line({"--dn-slave", "5:12:20"});
    ASSERT_TRUE(line.ok());
    Master m([&](const TCANMessage& frame) { line.write(frame); });
    TRS_DeviceNet& dn = m.dn;
    const std::vector<std::string>& texts = m.texts;
    const int& changes = m.changes;
    dn.setComNumber(1);
    TDeviceNetSlave s;
    s.MACID = 5;
    s.OpenRequest = true;
    s.PollEnabled = true;
    for (std::size_t i = 0; i < 20; ++i)
        s.OutputData[i] = static_cast<std::uint8_t>(0xE0 + i);
    if (dn.Initialize(line.now()))
        dn.portOpened({}, line.now());
    dn.AddSlave(s);

    ASSERT_TRUE(line.runUntil(m, [&] { return changes > 0; }, 8000));
    EXPECT_EQ(s.ConsumedSize, 20);
    EXPECT_EQ(s.ProducedSize, 12);
    for (std::size_t i = 0; i < 12; ++i)
        EXPECT_EQ(s.InputData[i], 0xE0 + i) << i;

    line.command("silent\n");
    const auto timedOut = [&] { return std::find(texts.begin(), texts.end(), "TIMEOUT on Slave 5") != texts.end(); };
    ASSERT_TRUE(line.runUntil(m, timedOut, 8000));
    EXPECT_EQ(s.SlaveState, DnSlaveState::Idle);

    line.command("answer\n");
    ASSERT_TRUE(line.runUntil(m, [&] { return s.SlaveState == DnSlaveState::Open; }, 8000));
    EXPECT_EQ(m.link.stats().corruptedReads, 0u);
}
