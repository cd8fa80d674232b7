// Feeds arbitrary bytes to the FDL telegram reader as a serial line delivers them
// (in two chunks), re-encodes every telegram it finds, and hands each to a DP slave
// model as a request. Sanitizers catch any read past the data; the aborts catch a
// telegram that does not survive its own round trip.
#include <cstdint>
#include <cstdlib>

#include "profibus/core/dp_slave.h"
#include "profibus/core/fdl_telegram.h"

using namespace tolvik;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const bb::ByteSpan input(data, size);
    SlaveSettings settings;
    settings.address = 1;
    DpSlave slave(settings);
    Millis now{0};

    fdl::StreamReader reader;
    const auto onTelegram = [&](const fdl::Telegram& t) {
        if (t.length > fdl::kMaxDataUnit)
            std::abort();
        const fdl::Frame f = fdl::Encode(t);
        if (f.size == 0)
            std::abort();  // what was read must be writable again
        const fdl::ParseResult again = fdl::Parse(f.span());
        if (again.status != fdl::ParseStatus::Ok || again.size != f.size)
            std::abort();
        if (fdl::Encode(again.telegram).span().size() != f.size)
            std::abort();
        now += Millis(1);
        slave.onTime(now);
        if (const auto answer = slave.onRequest(t, now))
            if (fdl::Encode(*answer).size == 0)
                std::abort();  // the slave never answers with a telegram it cannot send
    };
    const std::size_t half = size / 2;
    reader.feed(input.first(half), onTelegram);
    reader.feed(input.subspan(half), onTelegram);
    if (reader.pending() > fdl::kMaxTelegram)
        std::abort();

    // And the whole input as one telegram.
    const fdl::ParseResult p = fdl::Parse(input);
    if (p.status == fdl::ParseStatus::Ok && p.size > size)
        std::abort();
    return 0;
}
