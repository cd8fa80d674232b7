#include "ethernet/io/send_record.h"

#include "common/qt/qt_bytes.h"
#include "ethernet/core/transfer_rules.h"

namespace vanmir {

QByteArray SendRecord(const QByteArray& data, bool* tooLong)
{
    const SendPlan plan = PlanSend(bb::byteSpan(data));
    *tooLong = plan.tooLong;
    return bb::toQByteArray(plan.bytes);
}

}  // namespace vanmir
