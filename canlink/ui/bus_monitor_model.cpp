#include "canlink/ui/bus_monitor_model.h"

#include <utility>

namespace canlink {

// The ring's cap lets it hold one entry more: the page holds exactly `lines` lines.
BusMonitorModel::BusMonitorModel(std::size_t lines, BusMonitorDescriber describe, QObject* parent)
    : BatchedRingModel(lines - 1, kBatchMs, bb::HandOverTimer::Pacing::FromFirstEntry, parent),
      m_describe(std::move(describe))
{
    // A full page turns its ring: the row count stays, every row shows the line
    // after it, and the view repaints what it shows - no per-row bookkeeping in
    // the view, whose cost would grow with the page.
    setTurnsWhenFull(true);
}

void BusMonitorModel::append(const TCANMessage& msg, bool sent)
{
    appendEntry({msg, sent, {}});
}

void BusMonitorModel::appendText(QString text)
{
    appendEntry({{}, false, std::move(text)});
}

void BusMonitorModel::clear()
{
    clearEntries();
}

QVariant BusMonitorModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !isShownRow(index))
        return {};
    return lineText(shownEntry(index.row()));
}

}  // namespace canlink
