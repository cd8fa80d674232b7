// Cuts the byte stream that arrives on the serial line into telegrams.
//
// A telegram ends when the line has been silent for d ticks of the 50 ms timer
// (d = the selected receive delay, 1..5), when it grows past 256 bytes, or - with
// d = 0 - every chunk that arrives is a telegram of its own. The framer owns no
// timer and no port: chunks and ticks come in as calls, closed telegrams go out
// through the callback given to the constructor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "common/core/xstrings.h"

namespace sarvik {

struct Telegram {
    bb::Bytes bytes;          // every byte of the telegram (the list's length and ASCII column)
    std::size_t hexCut = 0;   // how many bytes the hex column shows (256 or 512)
};

class ReceiveFramer {
public:
    static constexpr std::size_t kCloseAbove = 256;      // a telegram holding more bytes closes at once
    static constexpr std::size_t kHexCut = 256;
    static constexpr std::size_t kLongHexCut = 512;       // hex cut of a telegram closed by its size
    static constexpr std::size_t kDataViewCapacity = 1504;

    using Sink = std::function<void(const Telegram&)>;

    explicit ReceiveFramer(Sink sink, int delayIndex = 1);

    // Selecting a receive delay: stops the silence close until the next chunk.
    // Going to d = 0 drops a telegram that is being collected.
    void setDelayIndex(int d);
    int delayIndex() const { return m_delay; }

    void onChunk(bb::ByteSpan chunk);
    void onTick();

    // Empties the telegram under assembly and restarts the silence timing.
    void reset();
    // Closes the telegram under assembly now, as the silence would (hex cut 256);
    // nothing happens when it is empty. For a run that ends inside a silence time.
    void closePending();

    std::size_t pendingCount() const { return m_pending.size(); }
    int silenceCounter() const { return m_silence; }

    // The data view's block: the first (at most 1504) bytes of the last closed
    // telegram. Bytes beyond the buffer are not shown; the list entry counts them.
    const bb::Bytes& dataView() const { return m_dataView; }

private:
    void close(std::size_t hexCut);

    Sink m_sink;
    int m_delay;
    int m_silence;
    bb::Bytes m_pending;
    bb::Bytes m_dataView;
};

}  // namespace sarvik
