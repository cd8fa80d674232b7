// can-sim as a program over a real pseudo-terminal: the test plays the tool with the
// converter link core, and tshark judges the capture of the session.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <vector>

#include "canopen/core/nmt_sequence.h"
#include "canopen/core/received_frames.h"
#include "canopen/core/sdo_requests.h"
#include "common/testing/pcap_judge.h"
#include "canlink/core/converter_frame.h"
#include "canlink/core/converter_parser.h"

using canlink::TCANMessage;

namespace {

// The simulator process; its first stdout line is the line's path.
class Sim {
public:
    explicit Sim(const QStringList& args)
    {
        m_proc.setProgram(QStringLiteral(CAN_SIM_PATH));
        m_proc.setArguments(args + QStringList{"--quiet"});
        m_proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_proc.start();
    }
    ~Sim() { stop(); }
    QString path()
    {
        if (!m_proc.canReadLine())
            m_proc.waitForReadyRead(5000);
        return QString::fromLocal8Bit(m_proc.readLine()).trimmed();
    }
    void stop()
    {
        if (m_proc.state() == QProcess::NotRunning)
            return;
        m_proc.terminate();  // SIGTERM: the simulator quits and closes its capture
        if (!m_proc.waitForFinished(3000))
            m_proc.kill();
        m_proc.waitForFinished(1000);
    }

private:
    QProcess m_proc;
};

// The tool's side of the line: writes converter frames, reads at most 100 bytes a
// notification like the link does, and parses with the link's parser.
class Tool {
public:
    explicit Tool(int fd) : m_fd(fd) {}
    ~Tool() { ::close(m_fd); }
    static int open(const QString& path)
    {
        const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd >= 0) {
            termios t{};
            ::tcgetattr(fd, &t);
            cfmakeraw(&t);
            ::tcsetattr(fd, TCSANOW, &t);
        }
        return fd;
    }
    void send(const TCANMessage& m)
    {
        const auto f = canlink::encodeConverterFrame(m);
        ASSERT_EQ(::write(m_fd, f.buffer.data(), f.size), f.size);
    }
    // Reads until want() holds or ms pass; true when it held.
    bool readUntil(const std::function<bool()>& want, int ms)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!want()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                continue;
            std::uint8_t buf[canlink::ConverterParser::kMaxRead];
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n > 0 && m_parser.onRead(std::span(buf, static_cast<std::size_t>(n))).corrupted)
                ++corrupted;
        }
        return true;
    }
    const TCANMessage* find(std::uint16_t id, std::size_t from = 0) const
    {
        for (std::size_t i = from; i < frames.size(); ++i)
            if (frames[i].ID == id)
                return &frames[i];
        return nullptr;
    }

    std::vector<TCANMessage> frames;
    int corrupted = 0;

private:
    int m_fd;
    canlink::ConverterParser m_parser{[this](const TCANMessage& m) { frames.push_back(m); }};
};

}  // namespace

TEST(CanSimProgram, ScriptedSessionIsServedAndTsharkAcceptsTheCapture)
{
    QTemporaryDir dir;
    const QString pcap = dir.filePath("canopen.pcap");
    Sim sim({"--node", "5", "--heartbeat-ms", "200", "--pcap", pcap});
    const QString path = sim.path();
    ASSERT_TRUE(path.startsWith("/dev/")) << path.toStdString();
    const int fd = Tool::open(path);
    ASSERT_GE(fd, 0);
    Tool tool(fd);

    // NMT start: the node turns operational and sends its TPDO1, its heartbeat says so.
    tool.send(brisel::NmtStartAll);
    ASSERT_TRUE(tool.readUntil([&] { return tool.find(0x185); }, 3000));
    ASSERT_TRUE(tool.readUntil([&] {
        return !tool.frames.empty() && tool.frames.back().ID == 0x705 && tool.frames.back().Data[0] == 0x05;
    }, 3000));

    // SDO read, write, read back, and a read of an object that does not exist.
    struct Step {
        TCANMessage request;
        const char* data;
        bool abort;
    };
    const auto write = brisel::SdoWrite(5, 0x2001, brisel::buildSdoWriteRequest(0x2001, 0, "34 12"), 0);
    ASSERT_TRUE(write);
    const Step steps[] = {
        {brisel::SdoRead(5, 0x1018, 0x01), "BB 00 00 00 ", false},
        {*write.value, "00 00 00 00 ", false},
        {brisel::SdoRead(5, 0x2001, 0x00), "34 12 ", false},
        {brisel::SdoRead(5, 0x3000, 0x00), "00 00 02 06 ", true},
    };
    for (const Step& s : steps) {
        const std::size_t from = tool.frames.size();
        tool.send(s.request);
        ASSERT_TRUE(tool.readUntil([&] { return tool.find(0x585, from); }, 3000)) << s.data;
        const brisel::SdoResult r = brisel::decodeSdoResponse(*tool.find(0x585, from));
        EXPECT_EQ(r.dataText, s.data);
        EXPECT_EQ(r.abort, s.abort) << s.data;
    }
    EXPECT_EQ(tool.corrupted, 0);
    sim.stop();

    QString judge;
    if (const QString why = bb::test::pcapJudgeMissing({PCAP_JUDGE_CANDIDATES}, &judge); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // Frame 1 is the boot-up, 2 our NMT start, 3 the TPDO it causes (identifier 0x185 =
    // 389: big-endian as SocketCAN has it); the rest must decode cleanly too.
    p.start("python3", {judge, "canopen", pcap, "--expect", "1:canopen.nmt_guard.state=0x00",
                        "--expect", "2:canopen.nmt_ctrl.cd=0x01", "--expect", "3:can.id=389"});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString out = QString::fromUtf8(p.readAll());
    EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
    EXPECT_EQ(out.count("Initiate upload response"), 2) << out.toStdString();
    EXPECT_EQ(out.count("Initiate download response"), 1) << out.toStdString();
    EXPECT_EQ(out.count("Abort transfer"), 1) << out.toStdString();
}

TEST(CanSimProgram, CorruptedBytesOnAGivenDeviceAndTheToolResynchronises)
{
    // The simulator serves a line the test made (--device); every third frame for the
    // tool is preceded by a bad length byte.
    int master = -1;
    int slave = -1;
    char name[256] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    Sim sim({"--device", QString::fromLocal8Bit(name), "--node", "5", "--heartbeat-ms", "30", "--corrupt-every", "3"});
    ASSERT_EQ(sim.path(), QString::fromLocal8Bit(name));
    ::close(slave);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    termios t{};
    ::tcgetattr(master, &t);
    cfmakeraw(&t);
    ::tcsetattr(master, TCSANOW, &t);
    Tool tool(master);

    std::size_t afterCorruption = 0;
    ASSERT_TRUE(tool.readUntil([&] {
        if (tool.corrupted > 0 && afterCorruption == 0)
            afterCorruption = tool.frames.size();
        return tool.corrupted >= 2 && tool.frames.size() > afterCorruption + 2;
    }, 5000));
    // Whatever got through is a real frame of the node: nothing half-parsed or shifted.
    for (const TCANMessage& m : tool.frames)
        EXPECT_TRUE(m.ID == 0x705 && m.Len == 1 && (m.Data[0] == 0x00 || m.Data[0] == 0x7F))
            << std::hex << m.ID << " len " << int(m.Len);
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
