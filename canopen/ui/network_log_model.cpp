#include "canopen/ui/network_log_model.h"

#include <QTimer>

#include <algorithm>

#include "canopen/core/network_lines.h"

namespace brisel {

NetworkLogModel::NetworkLogModel(QObject* parent)
    : QAbstractListModel(parent), m_lines(kCap - 1), m_batch(new QTimer(this))
{
    // RingLog keeps cap + 1 entries; the page holds exactly kCap lines.
    m_batch->setSingleShot(true);
    m_batch->setInterval(kBatchMs);
    connect(m_batch, &QTimer::timeout, this, &NetworkLogModel::flush);
}

void NetworkLogModel::append(const canlink::TCANMessage& msg, bool sent)
{
    m_pending.push_back({msg, sent});
    if (m_pending.size() > kCap)
        m_pending.pop_front();
    if (!m_batch->isActive())
        m_batch->start();
}

void NetworkLogModel::flush()
{
    m_batch->stop();
    if (m_pending.empty())
        return;
    const std::size_t size = m_lines.size();
    const std::size_t k = m_pending.size();
    if (size == kCap) {
        // A full page turns its ring: the row count stays, every row shows the line
        // after it, and the view repaints what it shows - no per-row bookkeeping in
        // the view, whose cost would grow with the page.
        for (const NetworkLine& l : m_pending) {
            m_lines.popFront();
            m_lines.append(l);
        }
        m_pending.clear();
        emit dataChanged(index(0), index(int(kCap) - 1), {Qt::DisplayRole});
        emit linesTurned(int(k));
        return;
    }
    const std::size_t finalSize = std::min(size + k, kCap);
    const std::size_t drop = size + k - finalSize;
    const std::size_t dropOld = std::min(drop, size);
    const std::size_t dropPending = drop - dropOld;
    if (dropOld > 0) {
        beginRemoveRows({}, 0, int(dropOld) - 1);
        for (std::size_t i = 0; i < dropOld; ++i)
            m_lines.popFront();
        endRemoveRows();
    }
    const int first = int(m_lines.size());
    beginInsertRows({}, first, first + int(k - dropPending) - 1);
    for (std::size_t i = dropPending; i < k; ++i)
        m_lines.append(m_pending[i]);
    m_pending.clear();
    endInsertRows();
}

void NetworkLogModel::clear()
{
    beginResetModel();
    m_batch->stop();
    m_pending.clear();
    m_lines.clear();
    endResetModel();
}

std::size_t NetworkLogModel::lineCount() const
{
    return std::min(m_lines.size() + m_pending.size(), kCap);
}

const NetworkLine& NetworkLogModel::line(std::size_t i) const
{
    const std::size_t total = m_lines.size() + m_pending.size();
    const std::size_t at = i + (total > kCap ? total - kCap : 0);
    return at < m_lines.size() ? m_lines[at] : m_pending[at - m_lines.size()];
}

QString NetworkLogModel::lineText(std::size_t i) const
{
    return lineText(line(i));
}

QString NetworkLogModel::lineText(const NetworkLine& line)
{
    return QString::fromStdString(describedMonitorLine(line.msg));
}

int NetworkLogModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_lines.size());
}

QVariant NetworkLogModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || std::size_t(index.row()) >= m_lines.size())
        return {};
    return lineText(m_lines[std::size_t(index.row())]);
}

}  // namespace brisel
