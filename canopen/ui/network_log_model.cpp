#include "canopen/ui/network_log_model.h"

#include <utility>

#include "canopen/core/network_lines.h"

namespace brisel {

NetworkLogModel::NetworkLogModel(QObject* parent)
    : BusMonitorModel(
          kCap,
          [this](const canlink::BusMonitorLine& line) {
              return QString::fromStdString(describedMonitorLine(line.msg, m_pdos ? &*m_pdos : nullptr));
          },
          parent)
{
}

void NetworkLogModel::setPdoMap(std::optional<PdoMap> map)
{
    m_pdos = std::move(map);
    if (const int rows = rowCount(); rows > 0)
        emit dataChanged(index(0), index(rows - 1), {Qt::DisplayRole});
}

}  // namespace brisel
