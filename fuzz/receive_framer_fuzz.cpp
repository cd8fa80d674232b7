// Feeds Sarvik's receive framer what a serial line and the 50 ms timer can give it,
// in any order: chunks of any size, ticks, and changes of the receive delay. Every
// byte that arrives is either in a closed telegram, still pending, or dropped by a
// switch to delay 0 or a reset; no telegram is empty and the data view never outgrows its buffer.
#include "serial/core/receive_framer.h"

#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    std::size_t closedBytes = 0;
    sarvik::ReceiveFramer framer(
        [&closedBytes](const sarvik::Telegram& t) {
            check(!t.bytes.empty());
            check(t.hexCut == sarvik::ReceiveFramer::kHexCut || t.hexCut == sarvik::ReceiveFramer::kLongHexCut);
            closedBytes += t.bytes.size();
        },
        data[0] % 6);
    std::size_t fed = 0;
    std::size_t dropped = 0;
    std::size_t i = 1;
    while (i < size) {
        const std::uint8_t op = data[i++];
        if (op < 0x40) {
            framer.onTick();
        } else if (op < 0x48) {
            const std::size_t before = framer.pendingCount();
            const int d = op & 0x07;  // 6 and 7 are out of range: the framer must cope
            framer.setDelayIndex(d);
            dropped += before - framer.pendingCount();
        } else if (op == 0x48) {
            framer.closePending();
        } else if (op == 0x49) {
            dropped += framer.pendingCount();
            framer.reset();
        } else {
            // A chunk: its length from the op (up to 1200 bytes), its bytes from the input.
            std::size_t n = static_cast<std::size_t>(op - 0x4A) * 7;
            if (n > size - i)
                n = size - i;
            framer.onChunk(bb::ByteSpan(data + i, n));
            fed += n;
            i += n;
            check(framer.pendingCount() <= sarvik::ReceiveFramer::kCloseAbove);
        }
        check(framer.dataView().size() <= sarvik::ReceiveFramer::kDataViewCapacity);
        check(closedBytes + framer.pendingCount() + dropped == fed);
    }
    return 0;
}
