#include "ethernet/core/transfer_rules.h"

namespace vanmir {

SendPlan PlanSend(bb::ByteSpan data)
{
    SendPlan plan;
    plan.tooLong = data.size() > kMaxSendLength;
    const std::size_t n = plan.tooLong ? kMaxSendLength : data.size();
    plan.bytes.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
    return plan;
}

}  // namespace vanmir
