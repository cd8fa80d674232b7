#include "canopen/ui/network_log_model.h"

#include "canopen/core/network_lines.h"

namespace brisel {

NetworkLogModel::NetworkLogModel(QObject* parent)
    : BusMonitorModel(
          kCap, [](const canlink::BusMonitorLine& line) { return QString::fromStdString(describedMonitorLine(line.msg)); },
          parent)
{
}

}  // namespace brisel
