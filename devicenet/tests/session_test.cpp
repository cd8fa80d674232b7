// MurvaneSession over a real pseudo-terminal against can-sim's DeviceNet slaves: the
// open sequence as it goes over the wire, fragmented I/O both ways, the time-out and
// the way back, Reset with another MAC ID, corrupted converter bytes, the log file,
// and ports that do not open.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

#include "common/testing/pty_pair.h"
#include "common/testing/test_bytes.h"
#include "devicenet/core/devicenet_network_lines.h"
#include "devicenet/io/murvane_session.h"
#include "devicenet/tests/murvane_sim.h"

using namespace murvane;
using bb::test::Hex;
using bb::test::waitUntil;
using murvane::test::DnSim;

namespace {

struct Watch {
    explicit Watch(MurvaneSession& s)
    {
        QObject::connect(&s, &MurvaneSession::stateText, [this](const QString& t) { texts << t; });
        QObject::connect(&s, &MurvaneSession::networkLine, [this](const NetworkLine& l) { lines.push_back(l); });
        QObject::connect(&s, &MurvaneSession::inputChanged, [this](const QByteArray& b) { inputs << b; });
        QObject::connect(&s, &MurvaneSession::linkErrors, [this](quint64 r, quint64 b) {
            corruptedReads = r;
            droppedBytes = b;
        });
    }
    bool said(const QString& t) const { return texts.contains(t); }
    QStringList texts;
    std::vector<NetworkLine> lines;
    QList<QByteArray> inputs;
    quint64 corruptedReads = 0;
    quint64 droppedBytes = 0;
};

// The frames the master put on the bus (explicit and unconnected requests, poll commands).
std::vector<canlink::TCANMessage> fromMaster(const std::vector<canlink::TCANMessage>& frames)
{
    std::vector<canlink::TCANMessage> out;
    for (const auto& m : frames) {
        const int message = m.ID & 7;
        if (m.ID >= 0x400 && m.ID < 0x600 && (message == 4 || message == 5 || message == 6))
            out.push_back(m);
    }
    return out;
}

std::vector<std::uint8_t> bytesOf(const canlink::TCANMessage& m) { return {m.bytes().begin(), m.bytes().end()}; }

}  // namespace

TEST(MurvaneSession, OpenSequenceGoesOverTheWireRequestByRequest)
{
    DnSim sim({"--dn-slave", "5:6:4"});
    ASSERT_TRUE(sim.ok());
    MurvaneSession s;
    Watch w(s);
    s.startDeviceNet(sim.path());
    ASSERT_TRUE(s.portOpen());
    s.openSlave(5);
    ASSERT_TRUE(waitUntil([&] { return s.slaveOpen(); }, 8000)) << w.texts.join('\n').toStdString();
    EXPECT_EQ(s.slave().ProducedSize, 6);
    EXPECT_EQ(s.slave().ConsumedSize, 4);

    const auto frames = sim.frames();
    ASSERT_GE(frames.size(), 10u);
    // Request, answer, request, ... : the master's five requests and the slave's answers.
    const struct {
        std::uint16_t id;
        const char* bytes;  // empty: an answer, only its identifier checked
    } expected[] = {
        {0x42E, "00 4B 03 01 03 00"},     // Allocate, explicit + poll, from MAC 0
        {0x42B, nullptr},
        {0x42C, "40 10 05 01 09 02 FF"},  // expected_packet_rate of the explicit connection
        {0x42B, nullptr},
        {0x42C, "40 10 05 02 09 02 FF"},  // of the poll connection
        {0x42B, nullptr},
        {0x42C, "40 0E 05 02 08 00 00"},  // consumed_connection_size
        {0x42B, nullptr},
        {0x42C, "40 0E 05 02 07 00 00"},  // produced_connection_size
        {0x42B, nullptr},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(frames[i].ID, expected[i].id) << i;
        if (expected[i].bytes)
            EXPECT_EQ(bytesOf(frames[i]), Hex(expected[i].bytes)) << i;
    }
    // The sizes were taken from byte 2 of the last two answers.
    EXPECT_EQ(frames[7].Data[2], 4);
    EXPECT_EQ(frames[9].Data[2], 6);
    EXPECT_TRUE(w.said(QStringLiteral("COM1 is %1").arg(sim.path())));
    EXPECT_TRUE(w.said("Hardware COM1 initialized, ready to communicate"));
    EXPECT_TRUE(w.said("Slave 5 added to internal list"));
    EXPECT_TRUE(w.said("Produced Connection Size Slave 5 is 6"));
    // Every frame sent and received reached the Network lines, with its direction.
    ASSERT_GE(w.lines.size(), 10u);
    EXPECT_TRUE(w.lines[0].sent);
    EXPECT_EQ(w.lines[0].id, 0x42E);
    EXPECT_FALSE(w.lines[1].sent);
    EXPECT_EQ(w.lines[1].description, "SlavesExplizitUnconnectedResponseMessage Slave5");
}

TEST(MurvaneSession, FragmentedOutputsAndInputsBothWays)
{
    DnSim sim({"--dn-slave", "5:12:20"});
    ASSERT_TRUE(sim.ok());
    MurvaneSession s;
    Watch w(s);
    s.startDeviceNet(sim.path());
    s.openSlave(5);
    ASSERT_TRUE(waitUntil([&] { return s.slaveOpen(); }, 8000));
    QByteArray out;
    for (int i = 0; i < 20; ++i)
        out += char(0xE0 + i);  // bytes 0x80..0xFF go out unchanged
    s.setOutput(out);
    // The slave echoes its outputs into its 12 inputs.
    ASSERT_TRUE(waitUntil([&] { return !w.inputs.isEmpty(); }, 8000));
    EXPECT_EQ(w.inputs.last(), out.left(12));
    EXPECT_EQ(s.input(), out.left(12));

    const auto polls = fromMaster(sim.frames());
    const auto first = std::find_if(polls.begin(), polls.end(), [](const auto& m) { return m.ID == 0x42D; });
    ASSERT_GE(std::distance(first, polls.end()), 3);
    EXPECT_EQ(bytesOf(first[0]), Hex("00 E0 E1 E2 E3 E4 E5 E6"));
    EXPECT_EQ(bytesOf(first[1]), Hex("41 E7 E8 E9 EA EB EC ED"));
    EXPECT_EQ(bytesOf(first[2]), Hex("82 EE EF F0 F1 F2 F3"));
    // The Network lines put both messages back together.
    bool tx = false, rx = false;
    for (const auto& l : w.lines) {
        if (!l.reassembled)
            continue;
        tx = tx || (l.sent && l.id == 0x42D && l.bytes.size() == 20 && l.fragments == 3);
        rx = rx || (!l.sent && l.id == 0x3C5 && l.bytes.size() == 12 && l.fragments == 2);
    }
    EXPECT_TRUE(tx);
    EXPECT_TRUE(rx);
}

TEST(MurvaneSession, SilentSlaveTimesOutAndIsOpenedAgainWhenItAnswers)
{
    DnSim sim({"--dn-slave", "5:4:4"});
    ASSERT_TRUE(sim.ok());
    MurvaneSession s;
    Watch w(s);
    s.startDeviceNet(sim.path());
    s.openSlave(5);
    ASSERT_TRUE(waitUntil([&] { return s.slaveOpen(); }, 8000));
    sim.command("silent");
    ASSERT_TRUE(waitUntil([&] { return w.said("TIMEOUT on Slave 5"); }, 8000));
    EXPECT_FALSE(s.slaveOpen());
    // Allocate again while silent: the master keeps asking.
    const auto allocates = [&] {
        const auto f = fromMaster(sim.frames());
        return std::count_if(f.begin(), f.end(), [](const auto& m) { return m.ID == 0x42E; });
    };
    const auto before = allocates();
    ASSERT_TRUE(waitUntil([&] { return allocates() > before; }, 8000));
    sim.command("answer");
    ASSERT_TRUE(waitUntil([&] { return s.slaveOpen(); }, 8000));
}

TEST(MurvaneSession, ResetOpensTheSameRecordWithAnotherMacId)
{
    DnSim sim({"--dn-slave", "5:4:4", "--dn-slave", "7:2:2"});
    ASSERT_TRUE(sim.ok());
    MurvaneSession s;
    Watch w(s);
    s.startDeviceNet(sim.path());
    s.openSlave(5);
    ASSERT_TRUE(waitUntil([&] { return s.slaveOpen(); }, 8000));
    const std::size_t before = sim.frames().size();
    s.reset(7);
    EXPECT_TRUE(w.said("Slave 7 added to internal list"));
    ASSERT_TRUE(waitUntil([&] { return s.slaveOpen(); }, 8000));
    EXPECT_EQ(s.slave().MACID, 7);
    EXPECT_EQ(s.slave().ProducedSize, 2);
    const auto after = sim.frames();
    ASSERT_GT(after.size(), before);
    const auto requests = fromMaster({after.begin() + static_cast<std::ptrdiff_t>(before), after.end()});
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].ID, 0x43E);  // Allocate to MAC 7
    EXPECT_EQ(bytesOf(requests[0]), Hex("00 4B 03 01 03 00"));
}

TEST(MurvaneSession, CorruptedConverterBytesAreCountedAndTheMasterGoesOn)
{
    DnSim sim({"--dn-slave", "5:4:4", "--corrupt-every", "4"});
    ASSERT_TRUE(sim.ok());
    MurvaneSession s;
    Watch w(s);
    s.startDeviceNet(sim.path());
    s.openSlave(5);
    s.setOutput("\x01\x02\x03\x04");
    ASSERT_TRUE(waitUntil([&] { return w.droppedBytes > 0; }, 8000));
    EXPECT_GT(w.corruptedReads, 0u);
    EXPECT_EQ(s.linkStats().droppedBytes, w.droppedBytes);
    EXPECT_TRUE(std::any_of(w.texts.begin(), w.texts.end(),
                            [](const QString& t) { return t.startsWith("Corrupted Can-Message on RS Side."); }));
    // Lost answers cost time-outs, but the master keeps going and the data gets through.
    // When a corrupted read takes an answer of the opening with it, the slave is left not
    // existing until Reset, as the operator would do.
    int resets = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            if (s.slave().SlaveState == DnSlaveState::NotExisting && resets < 5) {
                ++resets;
                s.reset(5);
                s.setOutput("\x01\x02\x03\x04");
            }
            return !w.inputs.isEmpty();
        },
        20000))
        << w.texts.join('\n').toStdString();
    EXPECT_EQ(w.inputs.last(), QByteArray("\x01\x02\x03\x04"));
}

TEST(MurvaneSession, LogFileGetsEveryStateTextWithTheTimeAndATab)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    DnSim sim({"--dn-slave", "5:4:4"});
    ASSERT_TRUE(sim.ok());
    QString path;
    {
        MurvaneSession s;
        s.setLogging(true);
        s.startDeviceNet(sim.path());
        s.openSlave(5);
        ASSERT_TRUE(waitUntil([&] { return s.slaveOpen(); }, 8000));
        path = s.logFilePath();
        s.stop();
    }
    qunsetenv("XDG_DATA_HOME");
    EXPECT_EQ(path, data.path() + "/busbench/DNLOG.TXT");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromLatin1(f.readAll()).split('\n', Qt::SkipEmptyParts);
    const auto has = [&](const QString& text) {
        return std::any_of(lines.begin(), lines.end(), [&](const QString& l) {
            return l.section('\t', 1) == text && QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(l.section('\t', 0, 0)).hasMatch();
        });
    };
    EXPECT_TRUE(has("---------- Start Log  --------------"));
    EXPECT_TRUE(has("Slave 5 added to internal list"));
    EXPECT_TRUE(has("Produced Connection Size Slave 5 is 4"));
    EXPECT_TRUE(has("---------- End Log  --------------"));
}

TEST(MurvaneSession, ALogFileThatCannotBeWrittenIsSaidOnce)
{
    // A full disk (/dev/full takes no byte) and a log that cannot be opened at all (a
    // folder in its place): either is said once, and the master goes on.
    struct Case {
        const char* name;
        bool full;
        const char* text;
    };
    for (const Case& c : {Case{"full disk", true, "Can not write the log file "},
                          Case{"no file", false, "Can not open the log file "}}) {
        QTemporaryDir data;
        ASSERT_TRUE(data.isValid());
        ASSERT_TRUE(QDir(data.path()).mkpath("busbench"));
        const QString log = data.path() + "/busbench/DNLOG.TXT";
        if (c.full)
            ASSERT_TRUE(QFile::link("/dev/full", log));
        else
            ASSERT_TRUE(QDir().mkpath(log));
        qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
        DnSim sim({"--dn-slave", "5:4:4"});
        ASSERT_TRUE(sim.ok());
        MurvaneSession s;
        Watch w(s);
        QStringList failures;
        QObject::connect(&s, &MurvaneSession::logFileFailed, [&](const QString& t) { failures << t; });
        s.setLogging(true);
        s.startDeviceNet(sim.path());
        s.openSlave(5);
        const bool opened = waitUntil([&] { return s.slaveOpen(); }, 8000);
        s.reset(5);  // logging starts again on the restart: still said only once
        s.stop();
        qunsetenv("XDG_DATA_HOME");
        EXPECT_TRUE(opened) << c.name;
        ASSERT_EQ(failures.size(), 1) << c.name << ": " << failures.join(" | ").toStdString();
        EXPECT_TRUE(failures[0].startsWith(c.text + log)) << failures[0].toStdString();
        if (c.full) {
            EXPECT_TRUE(failures[0].contains("No space left on device")) << failures[0].toStdString();
        }
    }
}

TEST(MurvaneSession, PortsThatDoNotOpenSayWhyAndNoSuccessFollows)
{
    struct Case {
        QString port;
        QString text;  // the start of the state text
        bool message;  // the dialog's "No Com-Port given" box
    };
    const Case cases[] = {
        {"/dev/does-not-exist", "Init Error: /dev/does-not-exist", false},
        {"COM40", "Operation only on COM1..COM32", false},
        {"offline", "Operation only on COM1..COM32", true},
        {"ttyUSB0", "Operation only on COM1..COM32", true},
        {"COM9", "Init Error: COM9 is not a port of this computer", false},
    };
    for (const Case& c : cases) {
        MurvaneSession s;
        Watch w(s);
        QStringList messages;
        QObject::connect(&s, &MurvaneSession::message, [&](const QString& m) { messages << m; });
        s.startDeviceNet(c.port);
        // Whatever went wrong, the port is named in what the operator reads.
        EXPECT_FALSE((w.texts + messages).filter(c.port).isEmpty())
            << c.port.toStdString() << ": " << (w.texts + messages).join(" | ").toStdString();
        EXPECT_FALSE(s.portOpen()) << c.port.toStdString();
        EXPECT_TRUE(std::any_of(w.texts.begin(), w.texts.end(), [&](const QString& t) { return t.startsWith(c.text); }))
            << c.port.toStdString() << ": " << w.texts.join(" | ").toStdString();
        EXPECT_FALSE(std::any_of(w.texts.begin(), w.texts.end(), [](const QString& t) { return t.startsWith("Hardware"); }))
            << c.port.toStdString();
        EXPECT_EQ(!messages.filter(kNoComPortText).isEmpty(), c.message) << c.port.toStdString();
        s.openSlave(5);  // registered, but nothing can go out
        EXPECT_TRUE(w.said("Slave 5 added to internal list"));
    }
    // A port already held (here by this very process, which the lock tells apart from
    // another program): still named.
    DnSim sim({"--dn-slave", "5:4:4"});
    ASSERT_TRUE(sim.ok());
    MurvaneSession holder;
    holder.startDeviceNet(sim.path());
    ASSERT_TRUE(holder.portOpen());
    MurvaneSession s;
    Watch w(s);
    s.startDeviceNet(sim.path());
    EXPECT_FALSE(s.portOpen());
    EXPECT_FALSE(w.texts.filter(QStringLiteral("Init Error: %1").arg(sim.path())).isEmpty())
        << w.texts.join(" | ").toStdString();
}

TEST(MurvaneSession, StrictSlaveAndAllocateOnlySlaveAreNarrated)
{
    {
        // A strict slave refuses the 7-byte Get: the step is named with the slave's
        // error in words, asked again in the 5-byte form, and the slave opens.
        DnSim sim({"--dn-slave", "5:4:4", "--dn-strict"});
        ASSERT_TRUE(sim.ok());
        MurvaneSession s;
        Watch w(s);
        s.startDeviceNet(sim.path());
        s.openSlave(5);
        ASSERT_TRUE(waitUntil([&] { return s.slaveOpen(); }, 8000)) << w.texts.join('\n').toStdString();
        EXPECT_EQ(s.slave().ConsumedSize, 4);
        EXPECT_TRUE(std::any_of(w.texts.begin(), w.texts.end(), [](const QString& t) {
            return t.startsWith("Get Consumed Connection Size failed on Slave 5: Error Too much data");
        })) << w.texts.join('\n').toStdString();
    }
    {
        // Allocate answered, then silence: the time-out makes the slave not existing.
        DnSim sim({"--dn-slave", "5:4:4", "--dn-mode", "allocate-only"});
        ASSERT_TRUE(sim.ok());
        MurvaneSession s;
        Watch w(s);
        s.startDeviceNet(sim.path());
        s.openSlave(5);
        ASSERT_TRUE(waitUntil([&] { return w.said("Ignore not existing Slave 5 for polling"); }, 8000))
            << w.texts.join('\n').toStdString();
        EXPECT_TRUE(w.said("TIMEOUT on Slave 5"));
        EXPECT_TRUE(w.said("Set Expected Packet Rate for Explizit Connection failed on Slave 5: no answer"));
        EXPECT_EQ(s.slave().SlaveState, DnSlaveState::NotExisting);
    }
}
