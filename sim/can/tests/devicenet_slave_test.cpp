// The simulated DeviceNet slave on its own: the test plays the master through a
// recording station and checks every answer byte by byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/testing/test_bytes.h"
#include "sim/can/core/devicenet_slave.h"
#include "sim/can/tests/sim_fixture.h"

using namespace cansim;
using namespace std::chrono_literals;
using canlink::makeMessage;
using bb::test::Hex;

namespace {

struct Fixture {
    CanBus bus;
    test::Recorder master;
    DeviceNetSlave slave;
    explicit Fixture(DeviceNetSlaveOptions o = {}) : slave(o)
    {
        bus.attach(master);
        bus.attach(slave);
    }
    // What the slave answers to one frame (MAC 5: 0x42E unconnected, 0x42C explicit, 0x42D poll).
    std::vector<std::vector<std::uint8_t>> ask(std::uint16_t id, const char* hex, std::uint16_t* answerId = nullptr)
    {
        master.frames.clear();
        bus.send(makeMessage(id, Hex(hex)), &master, 0ms);
        std::vector<std::vector<std::uint8_t>> out;
        for (const auto& m : master.frames) {
            out.emplace_back(m.bytes().begin(), m.bytes().end());
            if (answerId)
                *answerId = m.ID;
        }
        return out;
    }
    std::vector<std::uint8_t> one(std::uint16_t id, const char* hex)
    {
        const auto out = ask(id, hex);
        return out.size() == 1 ? out[0] : std::vector<std::uint8_t>{};
    }
    void openPoll()
    {
        one(0x42E, "00 4B 03 01 03 00");
        one(0x42C, "40 10 05 02 09 02 FF");
    }
};

}  // namespace

TEST(DeviceNetSlave, AllocateAndRelease)
{
    Fixture f;
    std::uint16_t id = 0;
    // Allocate explicit + poll from MAC 0: success, message body format 8/8, as group 2 message 3.
    const auto out = f.ask(0x42E, "00 4B 03 01 03 00", &id);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(id, 0x42B);
    EXPECT_EQ(out[0], Hex("00 CB 00"));
    EXPECT_TRUE(f.slave.explicitAllocated());
    EXPECT_TRUE(f.slave.pollAllocated());
    EXPECT_FALSE(f.slave.pollEstablished());

    struct Case {
        const char* request;
        const char* answer;
    };
    const Case errors[] = {
        {"00 4B 03 01 03 00", "00 94 0B FF"},  // already allocated: already in requested mode/state
        {"07 4B 03 01 01 07", "07 94 0C FF"},  // another master: object state conflict
        {"00 4B 03 01 04 00", "00 94 02 FF"},  // bit strobe: not offered
        {"00 4B 03 01 00 00", "00 94 20 FF"},  // no choice: invalid parameter
        {"00 4B 03 02 03 00", "00 94 16 FF"},  // wrong instance
        {"00 4B 03 01", "00 94 13 FF"},        // short
        {"00 0E 03 01 01", "00 94 08 FF"},     // no other service on this port
    };
    for (const Case& c : errors)
        EXPECT_EQ(f.one(0x42E, c.request), Hex(c.answer)) << c.request;

    EXPECT_EQ(f.one(0x42E, "00 4C 03 01 02 00"), Hex("00 CC"));  // release the poll connection
    EXPECT_FALSE(f.slave.pollAllocated());
    EXPECT_EQ(f.one(0x42E, "00 4C 03 01 02 00"), Hex("00 94 0B FF"));
    EXPECT_EQ(f.one(0x42E, "00 4C 03 01 01 00"), Hex("00 CC"));
    // Nothing allocated now: another master may allocate.
    EXPECT_EQ(f.one(0x42E, "07 4B 03 01 01 07"), Hex("07 CB 00"));
    // Frames to another MAC ID are not this slave's business.
    EXPECT_TRUE(f.ask(0x436, "00 4B 03 01 03 00").empty());
}

TEST(DeviceNetSlave, ConnectionAttributes)
{
    DeviceNetSlaveOptions o;
    o.producedSize = 12;
    o.consumedSize = 20;
    Fixture f(o);
    EXPECT_TRUE(f.ask(0x42C, "40 0E 05 02 07").empty());  // no explicit connection yet
    f.one(0x42E, "00 4B 03 01 03 00");
    struct Case {
        const char* request;
        const char* answer;
    };
    const Case cases[] = {
        {"40 0E 05 02 07 00 00", "40 8E 0C 00"},  // produced size 12 (trailing bytes taken)
        {"40 0E 05 02 08", "40 8E 14 00"},        // consumed size 20
        {"40 0E 05 02 01", "40 8E 01"},           // state: configuring
        {"40 0E 05 02 02", "40 8E 01"},           // instance type: I/O
        {"40 10 05 01 09 02 FF", "40 90 02 FF"},  // set the packet rate, the rate in use answered
        {"00 10 05 02 09 E8 03", "00 90 E8 03"},  // transaction bit echoed
        {"40 0E 05 02 09", "40 8E E8 03"},
        {"40 0E 05 02 01", "40 8E 03"},           // established now
        {"40 10 05 02 07 01 00", "40 94 0E FF"},  // not settable
        {"40 10 05 02 09 01", "40 94 13 FF"},     // not enough data
        {"40 10 05 02 09 01 02 03", "40 94 15 FF"},
        {"40 0E 05 02 0A", "40 94 14 FF"},        // no such attribute
        {"40 0E 05 03 01", "40 94 16 FF"},        // no such instance
        {"40 0E 09 01 01", "40 94 16 FF"},        // no such object
        {"40 0E 03 01 01", "40 8E 05"},           // DeviceNet object: MAC ID
        {"40 0E 01 01 01", "40 8E D2 04"},        // Identity: vendor ID
        {"40 05 01 01", "40 94 08 FF"},           // Reset: not supported
        {"40 0E 05", "40 94 13 FF"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.one(0x42C, c.request), Hex(c.answer)) << c.request;
    EXPECT_EQ(f.slave.expectedPacketRate(1), 0xFF02);
    EXPECT_TRUE(f.slave.pollEstablished());

    DeviceNetSlaveOptions strict;
    strict.strictRequestLength = true;
    Fixture s(strict);
    s.one(0x42E, "00 4B 03 01 03 00");
    EXPECT_EQ(s.one(0x42C, "40 0E 05 02 08 00 00"), Hex("40 94 15 FF"));
    EXPECT_EQ(s.one(0x42C, "40 0E 05 02 08"), Hex("40 8E 08 00"));
}

TEST(DeviceNetSlave, LongExplicitAnswerInAcknowledgedFragments)
{
    Fixture f;
    f.one(0x42E, "00 4B 03 01 01 00");
    // Identity product name: 0x8E, length, 22 characters = 24 bytes in 4 fragments of 6.
    auto out = f.ask(0x42C, "40 0E 01 01 07");
    ASSERT_EQ(out.size(), 1u);  // one fragment, then it waits for the acknowledgement
    std::vector<std::uint8_t> body;
    for (int k = 0; k < 4; ++k) {
        ASSERT_EQ(out.size(), 1u) << k;
        const auto& fr = out[0];
        EXPECT_EQ(fr[0], 0xC0);  // fragmented, transaction bit, master MAC 0
        const std::uint8_t type = k == 0 ? 0x00 : (k == 3 ? 0x80 : 0x40);
        EXPECT_EQ(fr[1], type | k) << k;
        body.insert(body.end(), fr.begin() + 2, fr.end());
        if (k == 0) {
            EXPECT_TRUE(f.ask(0x42C, "C0 C1 00").empty());  // acknowledges another fragment: nothing
        }
        // Acknowledge fragment k: header, C0 + k, status 00.
        char ack[16];
        std::snprintf(ack, sizeof ack, "C0 %02X 00", 0xC0 + k);
        out = f.ask(0x42C, ack);
    }
    EXPECT_TRUE(out.empty());  // the last one's acknowledgement ends it
    ASSERT_EQ(body.size(), 24u);
    EXPECT_EQ(body[0], 0x8E);
    EXPECT_EQ(body[1], 22);
    EXPECT_EQ(std::string(body.begin() + 2, body.end()), "Busbench DeviceNet sim");
}

TEST(DeviceNetSlave, PolledIoFragmentedBothWays)
{
    DeviceNetSlaveOptions o;
    o.producedSize = 12;
    o.consumedSize = 20;
    Fixture f(o);
    f.one(0x42E, "00 4B 03 01 03 00");
    EXPECT_TRUE(f.ask(0x42D, "00 01 02 03 04 05 06 07").empty());  // configuring: no I/O yet
    f.one(0x42C, "40 10 05 02 09 02 FF");

    EXPECT_TRUE(f.ask(0x42D, "00 01 02 03 04 05 06 07").empty());
    EXPECT_TRUE(f.ask(0x42D, "41 08 09 0A 0B 0C 0D 0E").empty());
    std::uint16_t id = 0;
    const auto out = f.ask(0x42D, "82 0F 10 11 12 13 14", &id);
    EXPECT_EQ(id, 0x3C5);  // group 1 message 15 of MAC 5
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], Hex("00 01 02 03 04 05 06 07"));  // echoed outputs, first fragment
    EXPECT_EQ(out[1], Hex("81 08 09 0A 0B 0C"));        // last fragment: 5 bytes
    EXPECT_EQ(f.slave.outputs()[19], 0x14);
    EXPECT_EQ(f.slave.stats().polls, 1u);

    // A middle fragment missing: the command is dropped, not answered.
    f.ask(0x42D, "00 FF FF FF FF FF FF FF");
    EXPECT_TRUE(f.ask(0x42D, "82 FF FF FF FF FF FF").empty());
    EXPECT_EQ(f.slave.stats().badPolls, 1u);
    EXPECT_EQ(f.slave.outputs()[0], 0x01);
    // Master idle (length 0): answered, outputs kept.
    EXPECT_EQ(f.ask(0x42D, "").size(), 2u);
    EXPECT_EQ(f.slave.stats().idlePolls, 1u);
    EXPECT_EQ(f.slave.outputs()[0], 0x01);

    // Unfragmented sizes: the length must match.
    DeviceNetSlaveOptions small;
    small.producedSize = 2;
    small.consumedSize = 4;
    small.echoOutputs = false;
    Fixture g(small);
    g.openPoll();
    const std::uint8_t in[] = {0xAA, 0xBB};
    g.slave.setInputs(in);
    EXPECT_TRUE(g.ask(0x42D, "01 02 03").empty());
    EXPECT_EQ(g.one(0x42D, "01 02 03 04"), Hex("AA BB"));
}

TEST(DeviceNetSlave, ModesAndDuplicateMacCheck)
{
    Fixture f;
    f.slave.setMode(DeviceNetSlaveMode::Silent);
    EXPECT_TRUE(f.ask(0x42E, "00 4B 03 01 03 00").empty());
    f.slave.setMode(DeviceNetSlaveMode::AllocateOnly);
    EXPECT_EQ(f.one(0x42E, "00 4B 03 01 03 00"), Hex("00 CB 00"));
    EXPECT_TRUE(f.ask(0x42C, "40 10 05 02 09 02 FF").empty());
    f.slave.setMode(DeviceNetSlaveMode::Answering);
    EXPECT_EQ(f.one(0x42C, "40 10 05 02 09 02 FF"), Hex("40 90 02 FF"));

    f.master.frames.clear();
    f.slave.sendDuplicateMacCheck(f.bus, 0ms);
    ASSERT_EQ(f.master.frames.size(), 1u);
    EXPECT_EQ(f.master.frames[0].ID, 0x42F);  // group 2 message 7 of MAC 5
    EXPECT_EQ(std::vector<std::uint8_t>(f.master.frames[0].bytes().begin(), f.master.frames[0].bytes().end()),
              Hex("00 D2 04 EE FF C0 00"));  // port 0 request, vendor 0x04D2, serial 0x00C0FFEE
}
