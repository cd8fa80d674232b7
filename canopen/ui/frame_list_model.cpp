#include "canopen/ui/frame_list_model.h"

#include <QTimer>

#include <algorithm>

#include "canopen/core/received_frames.h"
#include "common/core/xstrings.h"

namespace brisel {

FrameListModel::FrameListModel(QObject* parent)
    : QAbstractTableModel(parent), m_rows(kCap), m_batch(new QTimer(this))
{
    m_batch->setSingleShot(true);
    m_batch->setInterval(kBatchMs);
    connect(m_batch, &QTimer::timeout, this, &FrameListModel::flush);
}

void FrameListModel::append(const canlink::TCANMessage& msg)
{
    append(FrameRow{QString::fromStdString(bb::TimeStampText()), msg});
}

void FrameListModel::append(FrameRow row)
{
    m_pending.push_back(std::move(row));
    // Pending rows the cap would drop anyway go at once.
    if (m_pending.size() > kCap + 1)
        m_pending.pop_front();
    if (!m_batch->isActive())
        m_batch->start();
}

void FrameListModel::flush()
{
    m_batch->stop();
    if (m_pending.empty())
        return;
    const std::size_t size = m_rows.size();
    const std::size_t k = m_pending.size();
    // One at a time the list would end with min(size + k, cap + 1) rows, oldest out first.
    const std::size_t finalSize = std::min(size + k, kCap + 1);
    const std::size_t drop = size + k - finalSize;
    const std::size_t dropOld = std::min(drop, size);
    const std::size_t dropPending = drop - dropOld;
    if (dropOld > 0) {
        beginRemoveRows({}, 0, int(dropOld) - 1);
        for (std::size_t i = 0; i < dropOld; ++i)
            m_rows.popFront();
        endRemoveRows();
    }
    const int first = int(m_rows.size());
    beginInsertRows({}, first, first + int(k - dropPending) - 1);
    for (std::size_t i = dropPending; i < k; ++i)
        m_rows.append(std::move(m_pending[i]));
    m_pending.clear();
    endInsertRows();
}

void FrameListModel::clear()
{
    beginResetModel();
    m_batch->stop();
    m_pending.clear();
    m_rows.clear();
    endResetModel();
}

std::size_t FrameListModel::entryCount() const
{
    const std::size_t total = m_rows.size() + m_pending.size();
    return std::min(total, kCap + 1);
}

const FrameRow& FrameListModel::entry(std::size_t i) const
{
    const std::size_t total = m_rows.size() + m_pending.size();
    const std::size_t skip = total > kCap + 1 ? total - (kCap + 1) : 0;  // dropped at the next flush
    const std::size_t at = i + skip;
    return at < m_rows.size() ? m_rows[at] : m_pending[at - m_rows.size()];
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

int FrameListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int FrameListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant FrameListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || std::size_t(index.row()) >= m_rows.size())
        return {};
    return text(m_rows[std::size_t(index.row())], index.column());
}

QVariant FrameListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_headers.size())
        return m_headers[section];
    return {};
}

}  // namespace brisel
