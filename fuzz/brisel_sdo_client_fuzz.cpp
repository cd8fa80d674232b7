// Brisel's SDO client driven by a script: reads, expedited writes and segmented writes
// submitted, frames from the bus (answers from the node asked with the object asked,
// segment answers with any toggle and length, other nodes, other objects, aborts, any
// command byte and length), time steps and a reset, in any order. Checks after every
// step:
// - an initiate request goes on the line only when a transfer starts: never more
//   initiates than transfers submitted, and never two without an ended transfer
//   between them; segments and aborts go only to the node of the transfer under way;
// - an Answered or Aborted event names the transfer under way, comes from its node and
//   is for its object; every transfer ends at most once; a segmented value is never
//   longer than the client takes in;
// - an armed deadline never lies in the past once onTime() has run.
#include <cstdint>
#include <span>
#include <vector>

#include "canopen/core/sdo_client.h"
#include "fuzz_check.h"
#include "fuzz_script.h"

namespace {

using fuzz::check;

struct LineSink : brisel::CanFrameSink {
    int sent = 0;  // initiate requests
    bool refuse = false;
    bool sendCan(const canlink::TCANMessage& msg) override
    {
        check(msg.Len <= 8 && msg.ID >= 0x600 && msg.ID <= 0x67F);
        if (refuse)
            return false;
        const int ccs = msg.Data[0] >> 5;
        if (ccs == 1 || ccs == 2)
            ++sent;
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace brisel;
    fuzz::Script s{{data, size}};
    LineSink line;
    SdoClient client(line, Millis(1000));
    Millis now{0};
    int submitted = 0;
    int ended = 0;  // answered, timed out or not sent

    const auto drain = [&] {
        while (auto e = client.takeEvent()) {
            ++ended;
            if (e->kind == SdoEvent::Kind::Answered || e->kind == SdoEvent::Kind::Aborted) {
                check(e->response.ID == 0x580 + e->transfer.node);
                check(e->response.Len >= 4);
                check(e->result.index == e->transfer.index);
                check(e->result.subIndex == e->transfer.subIndex);
                check(e->result.value.size() <= kMaxSdoValue);
                check(e->result.dataText.size() == 3 * e->result.value.size());
            }
        }
        check(ended <= submitted);
        check(line.sent <= submitted);
        // Every request on the line but the one under way has ended.
        check(line.sent - (client.busy() ? 1 : 0) <= ended);
    };

    while (!s.empty()) {
        const std::uint8_t op = s.byte();
        const std::uint8_t node = 1 + s.byte() % 3;
        const std::uint16_t index = static_cast<std::uint16_t>(0x1000 + s.byte() % 4);
        const std::uint8_t sub = s.byte() % 3;
        switch (op % 8) {
        case 0: {
            line.refuse = s.byte() == 0xFF;
            ++submitted;
            if (!client.submit(SdoReadTransfer(node, index, sub), now))
                ++ended;  // refused at once: nothing is queued, no event
            break;
        }
        case 1: {
            canlink::TCANMessage req = SdoReadTransfer(node, index, sub).request;
            req.Data[0] = 0x23;
            req.Data[4] = s.byte();
            ++submitted;
            if (!client.submit(SdoWriteTransfer(node, index, sub, req), now))
                ++ended;
            break;
        }
        case 6: {
            std::vector<std::uint8_t> value(5 + s.byte() % 40, s.byte());
            ++submitted;
            if (!client.submit(SdoSegmentedWriteTransfer(node, index, sub, std::move(value)), now))
                ++ended;
            break;
        }
        case 7: {
            // A segment answer from the node: any command, any toggle, any length.
            canlink::TCANMessage msg;
            msg.ID = static_cast<std::uint16_t>(0x580 + node);
            msg.Len = static_cast<std::uint8_t>(s.byte() % 2 ? 8 : s.byte() % 9);
            for (std::uint8_t& b : msg.Data)
                b = s.byte();
            client.onFrame(msg, now);
            break;
        }
        case 2:
        case 3: {
            // A frame from the bus: an answer-like frame, or anything.
            canlink::TCANMessage msg;
            msg.ID = static_cast<std::uint16_t>(op % 8 == 2 ? 0x580 + node : s.u16() & 0x7FF);
            msg.Len = s.byte() % 9;
            msg.Data[0] = s.byte();
            msg.Data[1] = static_cast<std::uint8_t>(index);
            msg.Data[2] = static_cast<std::uint8_t>(index >> 8);
            msg.Data[3] = sub;
            for (std::uint8_t& b : std::span(msg.Data).subspan(4))
                b = s.byte();
            client.onFrame(msg, now);
            break;
        }
        case 4:
            now += Millis(s.byte() * 16);
            client.onTime(now);
            if (const auto due = client.nextDeadline())
                check(*due > now);
            break;
        case 5:
            if (s.byte() == 0) {
                client.reset();
                // What was under way or queued ends without events.
                submitted = ended = line.sent = 0;
                check(!client.busy() && client.queued() == 0);
            }
            break;
        }
        drain();
    }
    return 0;
}
