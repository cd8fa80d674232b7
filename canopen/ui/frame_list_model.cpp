#include "canopen/ui/frame_list_model.h"

#include "canopen/core/received_frames.h"
#include "common/core/xstrings.h"

namespace brisel {

FrameListModel::FrameListModel(QObject* parent)
    : BatchedRingModel(kCap, kBatchMs, bb::HandOverTimer::Pacing::FromFirstEntry, parent)
{
}

void FrameListModel::append(const canlink::TCANMessage& msg)
{
    append(FrameRow{QString::fromStdString(bb::TimeStampText()), msg});
}

void FrameListModel::append(FrameRow row)
{
    appendEntry(std::move(row));
}

void FrameListModel::clear()
{
    clearEntries();
}

QString FrameListModel::text(const FrameRow& row, int column) const
{
    switch (column) {
    case TimeColumn: return row.time;
    case IdColumn: return QString::fromStdString(idText(row.msg.ID));
    case LenColumn: return QString::number(row.msg.Len);
    case HexColumn: return QString::fromStdString(hexPairsText(row.msg));
    case AsciiColumn: {
        QString s;
        for (std::uint8_t b : row.msg.bytes())
            s += QChar(char16_t(b));
        return s;
    }
    default: return {};
    }
}

int FrameListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant FrameListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !isShownRow(index))
        return {};
    return text(shownEntry(index.row()), index.column());
}

QVariant FrameListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_headers.size())
        return m_headers[section];
    return {};
}

}  // namespace brisel
