// The master's start and stop, its slave list, state texts with their log options,
// the log-file events, the monitor and the receive path over converter bytes.
#include <gtest/gtest.h>

#include "canlink/core/converter_frame.h"
#include "devicenet/tests/master_fixture.h"

using namespace murvane;
using namespace murvane::test;
using canlink::makeMessage;

TEST(MasterTexts, PortNumbersAndOpenFailure)
{
    for (int com : {0, 33}) {
        MasterFixture f;
        f.dn.setComNumber(com);
        f.initialize(0ms);
        EXPECT_EQ(f.texts, std::vector<std::string>{"Operation only on COM1..COM32"});
        EXPECT_FALSE(f.dn.Initialized());
    }
    // The port does not open: the error, no success text; the master counts as
    // initialized (the next restart deinitializes it) but runs no cycle.
    MasterFixture f;
    f.openError = "no such port";
    f.start();
    EXPECT_TRUE(f.said("Init Error: no such port"));
    EXPECT_FALSE(f.said("Hardware COM2 initialized, ready to communicate"));
    EXPECT_TRUE(f.dn.Initialized());
    EXPECT_FALSE(f.dn.nextDeadline().has_value());
    EXPECT_FALSE(f.dn.cycleRunning());
    f.deinitialize();
    EXPECT_TRUE(f.dn.slaves().empty());
    EXPECT_EQ(f.closes, 0);  // nothing was open to close

    MasterFixture g;
    g.start();
    g.initialize(0ms);
    EXPECT_EQ(g.texts.back(), "DN Port is already initialized");
    g.deinitialize();
    EXPECT_EQ(g.closes, 1);
    EXPECT_FALSE(g.dn.nextDeadline().has_value());
    EXPECT_TRUE(g.dn.slaves().empty());
    const std::vector<std::string> tail(g.texts.end() - 3, g.texts.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"remove not opened slave 5 from list", "Deinitialization",
                                              "---------- End Log  --------------"}));
    g.deinitialize();
    EXPECT_EQ(g.texts.back(), "DN not initialized, can not deinitialize");
}

TEST(MasterTexts, SlaveList)
{
    MasterFixture f;
    f.dn.AddSlave(f.slave);
    f.drain();
    EXPECT_TRUE(f.said("Communication not started because DeviceNet is not initialized"));
    TDeviceNetSlave twin;
    twin.MACID = 5;
    f.dn.AddSlave(twin);
    f.drain();
    EXPECT_EQ(f.texts.back(), "Can not use Slave-Address 5 twice");
    EXPECT_EQ(f.dn.slaves().size(), 1u);
    EXPECT_EQ(f.dn.slaves().FindByMAC(5), &f.slave);
    // Removing sends nothing on the bus.
    f.initialize(0ms);
    f.dn.RemoveSlave(f.slave);
    f.drain();
    EXPECT_TRUE(f.sent.empty());
    f.tick();
    EXPECT_EQ(f.texts.back(), "Idle Cycle 1");
}

TEST(MasterTexts, RepeatedTextOnceAndOptionsFilter)
{
    MasterFixture f;
    f.start();
    f.tick();
    f.tick();
    f.tick();
    f.tick();
    EXPECT_EQ(f.count("TIMEOUT on Slave 5"), 1);

    // Frame texts only with their options; the default set leaves them out.
    MasterFixture g;
    g.start();
    g.tick();
    EXPECT_FALSE(g.said("00 4B 03 01 03 00 "));
    g.dn.setLogOptions(TDeviceNetLogOptions::of({loMessage, loCanMessages, loDeviceNetMessages, loCommunication}));
    g.drain();
    EXPECT_EQ(g.texts.back(), "Option for logging has changed");
    g.reply(0x42B, "00 CB 00");
    EXPECT_TRUE(g.said("Low Level CAN Message 1 received"));
    EXPECT_TRUE(g.said("00 CB 00 "));
    EXPECT_TRUE(g.said("SlavesExplizitUnconnectedResponseMessage Slave5"));
    EXPECT_TRUE(g.said("40 10 05 01 09 02 FF "));  // the request it sent
    EXPECT_TRUE(g.said("Set Attribute Single:Connection:Instance=1expected_packet_rate"));
    // loWarning is now off.
    g.reply(0x3C9, "01");
    EXPECT_FALSE(g.said("No Slave with MAC ID 9 registered"));
}

TEST(MasterTexts, LogFileEvents)
{
    MasterFixture f;
    const std::vector<std::string>& events = f.logFile;
    EXPECT_EQ(f.dn.LogFileName(), "DNLOG.TXT");
    f.dn.setLogging(true);
    f.dn.setLogFileName("OTHER.TXT");
    EXPECT_EQ(f.dn.LogFileName(), "DNLOG.TXT");
    f.start();
    f.deinitialize();  // switches logging off
    EXPECT_EQ(events, (std::vector<std::string>{
                          "open DNLOG.TXT",
                          "line ---------- Start Log  --------------",
                          "line Can not change Logfile name while logging",
                          "line Hardware COM2 initialized, ready to communicate",
                          "line Slave 5 added to internal list",
                          "line remove not opened slave 5 from list",
                          "line Deinitialization",
                          "line ---------- End Log  --------------",
                          "close",
                      }));
    EXPECT_FALSE(f.dn.Logging());
    f.dn.setLogFileName("OTHER.TXT");
    EXPECT_EQ(f.dn.LogFileName(), "OTHER.TXT");
}

TEST(MasterTexts, MonitorInfo)
{
    MasterFixture f;
    const std::vector<TDeviceNetMonitorInfo>& seen = f.monitored;
    f.dn.setMonitoring(true);
    f.start();
    f.tick();
    f.reply(0x42B, "00 CB 00");
    ASSERT_EQ(seen.size(), 3u);  // Allocate sent, its answer, the next request
    EXPECT_EQ(seen[0].FrameCount, 0);
    EXPECT_EQ(seen[0].Msg, allocateRequest(5));
    EXPECT_EQ(seen[0].HexText.view(), "00 4B 03 01 03 00 ");
    EXPECT_EQ(seen[0].Description.view(), "Allocate Predefined Master/Slave Connection Set:DeviceNet:Instance=1BOI");
    EXPECT_EQ(seen[1].FrameCount, 1);
    EXPECT_EQ(seen[1].Description.view(), "SlavesExplizitUnconnectedResponseMessage Slave5");
    EXPECT_EQ(seen[2].FrameCount, 1);  // the count of received frames, also for a sent one
    EXPECT_TRUE(seen[0].Sent);
    EXPECT_FALSE(seen[1].Sent);
    EXPECT_TRUE(seen[2].Sent);
}

TEST(MasterTexts, ConverterBytesCorruptionCountedAndTheMasterGoesOn)
{
    MasterFixture f;
    f.start();
    f.tick();
    // One read: a bad length byte (0x0B), then what would be the answer: dropped.
    const auto answer = canlink::encodeConverterFrame(makeMessage(0x42B, {0x00, 0xCB, 0x00}));
    std::vector<std::uint8_t> read{0x0B};
    read.insert(read.end(), answer.span().begin(), answer.span().end());
    f.feed(read);
    EXPECT_EQ(f.link.stats().corruptedReads, 1u);
    EXPECT_EQ(f.link.stats().droppedBytes, 7u);
    EXPECT_TRUE(f.said("Corrupted Can-Message on RS Side. Length byte 11, 7 bytes dropped"));
    EXPECT_EQ(f.slave.SlaveState, DnSlaveState::Idle);
    // The next read, split in two, is taken.
    f.feed(answer.span().first(2));
    f.sent.clear();
    f.feed(answer.span().subspan(2));
    EXPECT_EQ(f.slave.SlaveState, DnSlaveState::Allocated);
    EXPECT_EQ(f.sent.size(), 1u);
    // More than 100 bytes arrive as several reads: a bad byte drops only the rest of its read.
    std::vector<std::uint8_t> many(100, 0x02);  // 33 frames of 3 bytes (ID 0x0202), one byte over
    many[99] = 0xEE;                            // a bad length at the end of the first read
    many.insert(many.end(), answer.span().begin(), answer.span().end());
    const auto before = f.dn.receivedFrames();
    f.feed(many);
    EXPECT_EQ(f.dn.receivedFrames(), before + 33 + 1);
    EXPECT_EQ(f.link.stats().corruptedReads, 2u);
}

TEST(MasterTexts, DuplicateMacIdCheck)
{
    MasterFixture f;
    const std::vector<int>& macs = f.duplicateMacs;
    f.openWith(2, 2);
    const auto cycleAt = f.dn.nextDeadline();
    f.now += 100ms;
    f.reply(0x42F, "00 01 02 03 04 05 06");  // group 2 message 7 from MAC 5
    EXPECT_TRUE(f.said("Receive Duplicate Mac ID Check Message, ID=5"));
    EXPECT_EQ(f.slave.DupMacCount, 1);
    EXPECT_EQ(f.dn.nextDeadline(), cycleAt);
    f.reply(0x42F, "00 01 02 03 04 05 06");
    EXPECT_EQ(f.slave.DupMacCount, 2);
    EXPECT_EQ(f.dn.nextDeadline(), f.now + 330ms);  // every second one restarts the cycle
    f.reply(0x44F, "00");
    EXPECT_EQ(macs, (std::vector<int>{5, 5, 9}));
    f.reply(0x7F5, "00");
    EXPECT_EQ(f.texts.back(), "Message from group 0 are not handled");
    f.reply(0x42C, "00");  // a request of another master
    EXPECT_EQ(f.texts.back(), " unknown Msg ID 4");
}
