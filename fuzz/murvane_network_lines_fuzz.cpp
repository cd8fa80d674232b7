// Drives the Network page's lines with frames in any order, both ways: the input is a
// script of connection sizes (as an opened slave sets them), frames of any identifier
// and length up to 8, and restarts. Checks that every line holds its frame's bytes,
// that a reassembled message never exceeds the master's 250-byte arrays nor claims
// fewer than two fragments, and that each line's page text is as long as its fields.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "devicenet/core/devicenet_network_lines.h"
#include "devicenet/core/message_analyzer.h"
#include "fuzz_script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace murvane;
    fuzz::Script r{{data, size}};
    NetworkLines lines;
    std::vector<NetworkLine> out;
    std::int64_t now = 0;
    for (int step = 0; step < 4096 && !r.empty(); ++step) {
        const std::uint8_t op = r.byte();
        switch (op % 8) {
        case 0: {  // a slave opened with these sizes (any MAC, also beyond 63)
            const std::uint8_t mac = r.byte();
            const std::uint8_t produced = r.byte();
            lines.setSizes(mac, produced, r.byte());
            continue;
        }
        case 1:
            lines.reset();
            continue;
        default:
            break;
        }
        TCANMessage m;
        m.ID = static_cast<std::uint16_t>(r.u16() & 0x7FF);
        m.Len = static_cast<std::uint8_t>(r.byte() % 9);
        for (std::uint8_t i = 0; i < m.Len; ++i)
            m.Data[i] = r.byte();
        // Often a DeviceNet identifier of one slave, so that fragments meet.
        if (op & 0x08)
            m.ID = static_cast<std::uint16_t>((op & 0x10) ? 0x3C5 : 0x400 + 5 * 8 + (op >> 5) % 8);
        now += r.byte();
        const bool sent = op & 0x04;
        const std::string description = TDeviceNetMessageAnalyzer::Describe(m);
        lines.onFrame(sent, m, description, now, out);
        if (out.empty() || out.size() > 2)
            std::abort();
        const NetworkLine& own = out[0];
        if (own.reassembled || own.bytes.size() != m.Len || own.id != m.ID || own.sent != sent)
            std::abort();
        if (out.size() == 2) {
            const NetworkLine& whole = out[1];
            if (!whole.reassembled || whole.fragments < 2 || whole.bytes.size() > kDataSize || whole.gapMs != -1)
                std::abort();
        }
        for (const NetworkLine& l : out) {
            const std::string text = pageText(l);
            // "III : n : " + "XX " per byte + " : " + description + tab + gap
            if (text.size() < 3 + 3 + l.bytes.size() * 3 + l.description.size() + 1)
                std::abort();
        }
    }
    return 0;
}
