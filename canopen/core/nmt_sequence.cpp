#include "canopen/core/nmt_sequence.h"

namespace brisel {

const canlink::TCANMessage& SetOperationalSequence::begin(Millis now)
{
    m_deadline = now + kWait;
    return NmtPreOperationalAll;
}

std::optional<canlink::TCANMessage> SetOperationalSequence::onTime(Millis now)
{
    if (!m_deadline || now < *m_deadline)
        return std::nullopt;
    m_deadline.reset();
    return NmtStartAll;
}

}  // namespace brisel
