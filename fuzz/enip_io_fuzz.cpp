// Feeds Gristel's class 1 I/O connection what the network can give it: input
// datagrams of any content and length between output ticks, with any connection
// sizes, and reads the explanation line of a rejected Forward Open for any status.
// The input entry is always the T->O size, an output frame never outgrows its buffer.
#include "ethernetip/core/cip_status.h"
#include "ethernetip/core/io_connection.h"

#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <optional>

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 8)
        return 0;
    const auto u16 = [data](std::size_t at) { return static_cast<std::uint16_t>(data[at] | data[at + 1] << 8); };

    // The explanation line: general status, extended and second status words, any of them.
    const std::optional<std::uint16_t> extended = (data[1] & 1) ? std::optional<std::uint16_t>(u16(2)) : std::nullopt;
    const std::optional<std::uint16_t> second = (data[1] & 2) ? std::optional<std::uint16_t>(u16(4)) : std::nullopt;
    const std::string line = gristel::ForwardOpenErrorExplanation(data[0], extended, second);
    check(!line.empty());

    gristel::IoConnection io;
    io.prepare(0x12345678u ^ u16(0), u16(4), u16(6));
    check(io.otSize() >= 1 && io.otSize() <= gristel::kMaxOtSize);
    check(io.ttSize() >= 1 && io.ttSize() <= gristel::kMaxTtSize);
    if (data[1] & 4)
        io.opened(u16(2) | std::uint32_t(u16(4)) << 16);
    else
        io.opened();

    // The rest: a length byte and that many bytes for a datagram, or a tick at 0xFF.
    std::size_t i = 8;
    while (i < size) {
        const std::uint8_t op = data[i++];
        if (op == 0xFF) {
            const auto tick = io.tick();
            check(tick.frame.size() <= gristel::kMaxOutputFrame);
            continue;
        }
        std::size_t n = static_cast<std::size_t>(op) * 3;
        if (n > size - i)
            n = size - i;
        io.onDatagram(gristel::ByteSpan(data + i, n));
        i += n;
        check(io.inputEntry().size() == io.ttSize());
    }
    return 0;
}
