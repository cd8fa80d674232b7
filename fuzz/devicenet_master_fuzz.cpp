// Drives the DeviceNet master with frames in any order: the input is a script of
// received frames (any identifier, any length up to 8), raw converter bytes, time
// steps and operator changes, against two registered slaves with every state text
// and the monitor switched on. Checks after each step that the master's sizes stay
// within the 250-byte arrays and that no armed deadline lies in the past.
#include <cstdint>
#include <cstdlib>
#include <span>

#include <variant>

#include "canlink/core/can_link.h"
#include "devicenet/core/devicenet_master.h"
#include "fuzz_script.h"

namespace {

struct Sink : canlink::CanFrameSink {
    bool sendCan(const murvane::TCANMessage& m) override
    {
        if (m.Len > 8)
            std::abort();
        return true;
    }
};

void start(murvane::TRS_DeviceNet& dn, murvane::Millis now)
{
    if (dn.Initialize(now))
        dn.portOpened({}, now);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace murvane;
    fuzz::Script r{{data, size}};
    Sink sink;
    TRS_DeviceNet dn(sink);
    Millis now{0};
    canlink::CanLink link([](std::span<const std::uint8_t>) {});
    link.setOnReceive([&](const TCANMessage& m) { dn.FrameReceived(m, now); });
    dn.setComNumber(1);
    dn.setMonitoring(true);
    dn.setLogOptions(TDeviceNetLogOptions{0xFF});
    TDeviceNetSlave a, b;
    a.MACID = 5;
    b.MACID = static_cast<std::uint8_t>(r.byte() & 0x3F);
    for (TDeviceNetSlave* s : {&a, &b}) {
        s->OpenRequest = true;
        s->PollEnabled = true;
    }
    start(dn, now);
    dn.AddSlave(a);
    dn.AddSlave(b);

    for (int step = 0; step < 4096 && !r.empty(); ++step) {
        const std::uint8_t op = r.byte();
        switch (op % 6) {
        case 0:
        case 1: {  // a received frame
            TCANMessage m;
            m.ID = r.u16();
            if (op & 0x80)
                m.ID &= 0x7FF;
            m.Len = static_cast<std::uint8_t>(r.byte() % 9);
            for (std::uint8_t i = 0; i < m.Len; ++i)
                m.Data[i] = r.byte();
            dn.FrameReceived(m, now);
            break;
        }
        case 2: {  // raw converter bytes, one read
            std::uint8_t buf[120];
            const std::size_t n = r.byte() % sizeof buf;
            for (std::size_t i = 0; i < n; ++i)
                buf[i] = r.byte();
            for (std::span<const std::uint8_t> read(buf, n); !read.empty();) {
                const auto got = link.onRead(read);
                if (got.corrupted)
                    dn.linkDroppedBytes(got.badLength, 1 + got.dropped, now);
                read = read.subspan(got.consumed);
            }
            break;
        }
        case 3:  // time passes
            now += Millis(r.byte() * 5);
            dn.onTime(now);
            break;
        case 4: {  // the operator changes outputs or wishes
            TDeviceNetSlave& s = (op & 0x40) ? b : a;
            s.OutputData[r.byte() % kDataSize] = r.byte();
            if (op & 0x20)
                s.OpenRequest = !s.OpenRequest;
            if (op & 0x10)
                dn.setAutoOpenSlave(!dn.AutoOpenSlave());
            break;
        }
        default:  // remove and add again, or restart
            if (op & 0x40) {
                dn.RemoveSlave(a);
                dn.AddSlave(a);
            } else if (op & 0x20) {
                dn.Deinitialize();
                start(dn, now);
                dn.AddSlave(a);
                dn.AddSlave(b);
            }
            break;
        }
        while (const auto e = dn.events().take())
            if (const auto* m = std::get_if<FrameMonitored>(&*e); m && m->info.HexText.view().size() > 24)
                std::abort();
        for (const TDeviceNetSlave* s : {&a, &b})
            if (s->ProducedSize > kDataSize || s->ConsumedSize > kDataSize)
                std::abort();
        // Every due timer has fired: what is armed lies ahead.
        if (const auto d = dn.nextDeadline(); d && *d <= now)
            std::abort();
    }
    return 0;
}
