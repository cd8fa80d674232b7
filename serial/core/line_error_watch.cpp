#include "serial/core/line_error_watch.h"

namespace sarvik {

bool LineErrorWatch::update(const LineErrorCounters& now)
{
    if (!m_last) {
        m_last = now;
        return false;
    }
    const LineErrorCounters& o = *m_last;
    const bool moved = now.frame != o.frame || now.parity != o.parity || now.overrun != o.overrun ||
                       now.brk != o.brk || now.bufferOverrun != o.bufferOverrun;
    m_last = now;
    return moved;
}

}  // namespace sarvik
