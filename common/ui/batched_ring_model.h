// The model part every capped list and log page shares: entries in a BatchedRing,
// handed to the attached views in batches by a HandOverTimer, so a flood costs the
// views one remove and one insert per batch instead of two per entry.
//
// QtModel is the Qt model class the page needs (a table, a list). entryCount() and
// entry() see every entry appended so far; rowCount() and shownEntry() what the
// views were handed, which flush() brings up to date at once.
//
// A page that turns when full keeps its row count once it holds as many entries as
// it can: a batch then shows as changed rows, and pageTurned() tells by how many
// entries the rows moved (a view would otherwise lay out every row again).
#pragma once

#include "common/core/batched_ring.h"
#include "common/ui/hand_over_timer.h"

#include <QModelIndex>

#include <cstddef>
#include <utility>

namespace bb {

template <typename T, typename QtModel>
class BatchedRingModel : public QtModel {
public:
    // Hands every waiting entry to the views now.
    void flush()
    {
        if (!m_ring.hasPending()) {
            m_timer.stop();
            return;
        }
        const RingHandOver step = m_ring.nextHandOver();
        if (m_turnsWhenFull && m_ring.shownFull())
            turnPage(step);
        else
            dropAndInsert(step);
        m_timer.handedOver();
    }

    std::size_t entryCount() const { return m_ring.count(); }
    const T& entry(std::size_t i) const { return m_ring.at(i); }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(m_ring.shownCount());
    }

protected:
    BatchedRingModel(std::size_t cap, int batchMs, HandOverTimer::Pacing pacing, QObject* parent)
        : QtModel(parent), m_ring(cap), m_timer(this, batchMs, pacing, [this] { flush(); })
    {
    }

    void setTurnsWhenFull(bool turns) { m_turnsWhenFull = turns; }
    virtual void pageTurned(int /*count*/) {}

    void appendEntry(const T& entry)
    {
        m_ring.append(entry);
        m_timer.schedule();
    }
    void appendEntry(T&& entry)
    {
        m_ring.append(std::move(entry));
        m_timer.schedule();
    }

    void clearEntries()
    {
        m_timer.stop();
        this->beginResetModel();
        m_ring.clear();
        this->endResetModel();
    }

    bool isShownRow(const QModelIndex& index) const
    {
        return index.isValid() && static_cast<std::size_t>(index.row()) < m_ring.shownCount();
    }
    const T& shownEntry(int row) const { return m_ring.shown(static_cast<std::size_t>(row)); }

private:
    void dropAndInsert(const RingHandOver& step)
    {
        if (step.dropped > 0) {
            this->beginRemoveRows({}, 0, static_cast<int>(step.dropped) - 1);
            m_ring.dropShown(step.dropped);
            this->endRemoveRows();
        }
        const int first = static_cast<int>(m_ring.shownCount());
        this->beginInsertRows({}, first, first + static_cast<int>(step.added) - 1);
        m_ring.takePending();
        this->endInsertRows();
    }

    void turnPage(const RingHandOver& step)
    {
        m_ring.dropShown(step.dropped);
        m_ring.takePending();
        const int rows = static_cast<int>(m_ring.shownCount());
        // A list model hides columnCount(); every model answers it as an item model.
        const int columns = static_cast<const QAbstractItemModel*>(this)->columnCount();
        emit this->dataChanged(this->index(0, 0), this->index(rows - 1, columns - 1), {Qt::DisplayRole});
        pageTurned(static_cast<int>(step.added));
    }

    BatchedRing<T> m_ring;
    HandOverTimer m_timer;
    bool m_turnsWhenFull = false;
};

}  // namespace bb
