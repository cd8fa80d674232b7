// A master engine with a recording link, driven by hand: time only moves when a test
// moves it, frames only arrive when a test hands them in. Every helper drains the
// master's events into the fixture's records; a test that calls the master itself
// calls drain() before it looks.
#pragma once

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "canlink/core/can_link.h"

#include "devicenet/core/devicenet_master.h"
#include "devicenet/core/devicenet_requests.h"
#include "common/testing/test_bytes.h"

namespace murvane::test {

using bb::test::Hex;
using namespace std::chrono_literals;

struct MasterFixture : canlink::CanFrameSink {
    std::vector<TCANMessage> sent;
    std::vector<std::string> texts;
    std::vector<std::string> errors;
    std::vector<std::string> logFile;  // "open NAME", "line TEXT", "close"
    std::vector<TDeviceNetMonitorInfo> monitored;
    std::vector<int> duplicateMacs;
    std::string openError;
    int closes = 0;
    Millis now{0};
    TRS_DeviceNet dn{*this};
    // The receive side of the converter link, for tests that hand in converter bytes.
    canlink::CanLink link{[](std::span<const std::uint8_t>) {}};
    TDeviceNetSlave slave;
    int dataChanged = 0;
    int opened = 0;

    explicit MasterFixture(std::uint8_t mac = 5)
    {
        dn.setComNumber(2);
        slave.MACID = mac;
        slave.OpenRequest = true;
        slave.PollEnabled = true;
        link.setOnReceive([this](const TCANMessage& m) { dn.FrameReceived(m, now); });
    }

    bool sendCan(const TCANMessage& m) override
    {
        sent.push_back(m);
        return true;
    }

    // Takes the master's events into the records.
    void drain()
    {
        while (const auto e = dn.events().take()) {
            if (const auto* t = std::get_if<StateChanged>(&*e)) {
                texts.push_back(t->text);
            } else if (const auto* r = std::get_if<SendRefused>(&*e)) {
                errors.emplace_back(r->text);
            } else if (const auto* l = std::get_if<LogFileEvent>(&*e)) {
                static const char* kinds[] = {"open ", "line ", "close"};
                logFile.push_back(kinds[l->kind] + l->text);
            } else if (const auto* m = std::get_if<FrameMonitored>(&*e)) {
                monitored.push_back(m->info);
            } else if (const auto* d = std::get_if<DuplicateMacIdMessage>(&*e)) {
                duplicateMacs.push_back(d->mac);
            } else if (const auto* o = std::get_if<SlaveOpened>(&*e)) {
                opened += o->mac == slave.MACID;
            } else if (const auto* c = std::get_if<InputChanged>(&*e)) {
                dataChanged += c->mac == slave.MACID;
            } else if (std::holds_alternative<ClosePort>(*e)) {
                ++closes;
            }
        }
    }

    // Initialize, with the port's outcome when the master asks for it.
    void initialize(Millis at)
    {
        if (dn.Initialize(at))
            dn.portOpened(openError, at);
        drain();
    }
    void deinitialize()
    {
        dn.Deinitialize();
        drain();
    }

    void start()
    {
        initialize(now);
        dn.AddSlave(slave);
        drain();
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
        drain();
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
        drain();
    }
    std::vector<TCANMessage> reply(std::uint16_t id, const char* hex)
    {
        sent.clear();
        dn.FrameReceived(canlink::makeMessage(id, Hex(hex)), now);
        drain();
        return sent;
    }
    // Converter bytes through the link in reads of at most 100 bytes, as the port offers
    // them; the master narrates a corrupted read, as the session has it do.
    void feed(std::span<const std::uint8_t> bytes)
    {
        while (!bytes.empty()) {
            const auto r = link.onRead(bytes);
            if (r.corrupted)
                dn.linkDroppedBytes(r.badLength, 1 + r.dropped, now);
            bytes = bytes.subspan(r.consumed);
        }
        drain();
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
