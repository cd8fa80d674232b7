#include "common/core/line_error_watch.h"

namespace bb {

bool LineErrorWatch::update(const LineErrorCounters& now)
{
    if (!m_last) {
        m_last = now;
        return false;
    }
    const bool moved = now != *m_last;
    m_last = now;
    return moved;
}

}  // namespace bb
