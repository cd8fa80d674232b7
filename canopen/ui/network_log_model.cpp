#include "canopen/ui/network_log_model.h"

#include "canopen/core/network_lines.h"

namespace brisel {

// The ring's cap lets it hold one entry more: the page holds exactly kCap lines.
NetworkLogModel::NetworkLogModel(QObject* parent)
    : BatchedRingModel(kCap - 1, kBatchMs, bb::HandOverTimer::Pacing::FromFirstEntry, parent)
{
    // A full page turns its ring: the row count stays, every row shows the line
    // after it, and the view repaints what it shows - no per-row bookkeeping in
    // the view, whose cost would grow with the page.
    setTurnsWhenFull(true);
}

void NetworkLogModel::append(const canlink::TCANMessage& msg, bool sent)
{
    appendEntry({msg, sent});
}

void NetworkLogModel::clear()
{
    clearEntries();
}

QString NetworkLogModel::lineText(const NetworkLine& line)
{
    return QString::fromStdString(describedMonitorLine(line.msg));
}

QVariant NetworkLogModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !isShownRow(index))
        return {};
    return lineText(shownEntry(index.row()));
}

}  // namespace brisel
