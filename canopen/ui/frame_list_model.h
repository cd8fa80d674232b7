// Brisel's input list ("Inputdata" on the "Monitor" page): one row per received
// frame below 500, with the columns "Time", "ID", "Len", "Data (hex)", "Data (ASCII)".
//
// Rows live in a ring capped at 10000 (the oldest goes first, O(1)); only the frame
// is stored and the texts are made when a row is shown. Appends reach attached views
// in batches at most every kBatchMs, so a flood costs one insert (and one remove)
// per batch instead of two per frame; entryCount()/entry() see every frame at once.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>

#include <deque>

#include "common/core/ring_log.h"
#include "devicenet/core/can_message.h"

class QTimer;

namespace brisel {

struct FrameRow {
    QString time;  // TimeStampText when the row was made
    canlink::TCANMessage msg;
};

class FrameListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { TimeColumn, IdColumn, LenColumn, HexColumn, AsciiColumn, ColumnCount };
    static constexpr std::size_t kCap = 10000;
    static constexpr int kBatchMs = 25;

    explicit FrameListModel(QObject* parent = nullptr);

    void append(const canlink::TCANMessage& msg);
    void append(FrameRow row);
    void clear();
    void flush();

    std::size_t entryCount() const;
    const FrameRow& entry(std::size_t i) const;
    QString text(const FrameRow& row, int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    bb::RingLog<FrameRow> m_rows;
    std::deque<FrameRow> m_pending;
    QStringList m_headers{"Time", "ID", "Len", "Data (hex)", "Data (ASCII)"};
    QTimer* m_batch;
};

}  // namespace brisel
