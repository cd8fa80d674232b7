// Brisel's input list ("Inputdata" on the "Monitor" page): one row per received
// frame below 500, with the columns "Time", "ID", "Len", "Data (hex)", "Data (ASCII)".
//
// Rows live in a capped ring (BatchedRingModel, cap 10000: the oldest goes first,
// O(1)); only the frame is stored and the texts are made when a row is shown. Appends
// reach attached views kBatchMs after the first frame of a batch, so a flood costs
// one insert (and one remove) per batch instead of two per frame; entryCount() and
// entry() see every frame at once.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>

#include "common/ui/batched_ring_model.h"
#include "canlink/core/can_message.h"

namespace brisel {

struct FrameRow {
    QString time;  // TimeStampText when the row was made
    canlink::TCANMessage msg;
};

class FrameListModel : public bb::BatchedRingModel<FrameRow, QAbstractTableModel> {
    Q_OBJECT
public:
    enum Column { TimeColumn, IdColumn, LenColumn, HexColumn, AsciiColumn, ColumnCount };
    static constexpr std::size_t kCap = 10000;
    static constexpr int kBatchMs = 25;

    explicit FrameListModel(QObject* parent = nullptr);

    void append(const canlink::TCANMessage& msg);
    void append(FrameRow row);
    void clear();

    QString text(const FrameRow& row, int column) const;

    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QStringList m_headers{"Time", "ID", "Len", "Data (hex)", "Data (ASCII)"};
};

}  // namespace brisel
