// A master engine with a recording port, driven by hand: time only moves when a test
// moves it, frames only arrive when a test hands them in.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "devicenet/core/devicenet_master.h"
#include "devicenet/core/devicenet_requests.h"
#include "common/testing/test_bytes.h"

namespace murvane::test {

using bb::test::Hex;
using namespace std::chrono_literals;

struct MasterFixture {
    std::vector<TCANMessage> sent;
    std::vector<std::string> texts;
    std::vector<std::string> errors;
    std::string openError;
    int closes = 0;
    Millis now{0};
    TRS_DeviceNet dn{{[this](int, int) { return openError; }, [this] { ++closes; },
                      [this](const TCANMessage& m) { sent.push_back(m); }}};
    TDeviceNetSlave slave;
    int dataChanged = 0;
    int opened = 0;

    explicit MasterFixture(std::uint8_t mac = 5)
    {
        dn.ComNumber = 2;
        dn.OnStateChange = [this](const std::string& t) { texts.push_back(t); };
        dn.OnError = [this](std::string_view e) { errors.emplace_back(e); };
        slave.MACID = mac;
        slave.OpenRequest = true;
        slave.PollEnabled = true;
        slave.OnDataChanged = [this](TDeviceNetSlave&) { ++dataChanged; };
        slave.OnOpened = [this] { ++opened; };
    }

    void start()
    {
        dn.Initialize(now);
        dn.AddSlave(slave);
    }
    // Fires the next deadline (there must be one) and returns the frames it sent.
    std::vector<TCANMessage> tick()
    {
        sent.clear();
        const auto d = dn.nextDeadline();
        if (!d)
            return {};
        now = *d;
        dn.onTime(now);
        return sent;
    }
    // Moves time to t, firing every deadline on the way.
    void advanceTo(Millis t)
    {
        for (int guard = 0; guard < 100000; ++guard) {
            const auto d = dn.nextDeadline();
            if (!d || *d > t)
                break;
            now = *d;
            dn.onTime(now);
        }
        now = t;
    }
    std::vector<TCANMessage> reply(std::uint16_t id, const char* hex)
    {
        sent.clear();
        dn.FrameReceived(canlink::makeMessage(id, Hex(hex)), now);
        return sent;
    }
    bool said(const std::string& text) const { return std::find(texts.begin(), texts.end(), text) != texts.end(); }
    long count(const std::string& text) const { return std::count(texts.begin(), texts.end(), text); }

    // Runs the open sequence of a slave at MAC 5 with the given connection sizes.
    void openWith(std::uint8_t consumed, std::uint8_t produced)
    {
        start();
        tick();                                              // Allocate
        reply(0x42B, "00 CB 00");                            // -> Set EPR explicit
        reply(0x42B, "40 90");                               // -> Set EPR poll
        reply(0x42B, "40 90");                               // -> Get consumed size
        const std::string c = "40 8E " + hexByte(consumed) + " 00";
        reply(0x42B, c.c_str());                             // -> Get produced size
        const std::string p = "40 8E " + hexByte(produced) + " 00";
        reply(0x42B, p.c_str());
    }
    static std::string hexByte(std::uint8_t b)
    {
        static const char* d = "0123456789ABCDEF";
        return {d[b >> 4], d[b & 15]};
    }
};

inline std::vector<std::uint8_t> bytesOf(const TCANMessage& m)
{
    return {m.bytes().begin(), m.bytes().end()};
}

}  // namespace murvane::test
