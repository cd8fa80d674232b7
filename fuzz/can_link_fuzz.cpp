// Feeds arbitrary converter bytes to the receive parser in reads of varying size (the
// first input byte picks the read sizes), and checks what comes out: no frame holds
// more than 8 bytes, no read takes more than 100, the counter stays inside a frame,
// and every frame with an 11-bit identifier survives encoding and parsing unchanged.
#include "canlink/core/converter_frame.h"
#include "canlink/core/converter_parser.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t step = 1 + data[0] % 128;  // above 100 exercises the read cap
    const std::span<const std::uint8_t> input(data + 1, size - 1);

    canlink::TCANMessage echoed;
    int echoes = 0;
    canlink::ConverterParser echo([&](const canlink::TCANMessage& m) {
        echoed = m;
        ++echoes;
    });
    canlink::ConverterParser parser([&](const canlink::TCANMessage& m) {
        if (m.Len > canlink::kMaxCanData)
            std::abort();
        if (m.ID > canlink::kMaxCanId)
            return;
        const auto frame = canlink::encodeConverterFrame(m);
        const int before = echoes;
        echo.onRead(frame.span());
        if (echoes != before + 1 || !(echoed == m) || echo.counter() != 0)
            std::abort();
    });

    std::size_t at = 0;
    while (at < input.size()) {
        const std::size_t n = std::min(step, input.size() - at);
        const auto r = parser.onRead(input.subspan(at, n));
        if (r.consumed > canlink::ConverterParser::kMaxRead || r.consumed == 0 || r.consumed > n)
            std::abort();
        if (r.corrupted && r.dropped >= r.consumed)
            std::abort();
        if (parser.counter() > canlink::kMaxConverterFrame - 1)
            std::abort();
        at += r.consumed;
    }
    return 0;
}
