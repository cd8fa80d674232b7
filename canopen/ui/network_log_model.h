// The "Network" page: one line per frame sent or received, " %3.3X         %d
// %s" (COB-ID, Len, data in hex) followed by a short description of the frame.
//
// The page holds the last kCap lines, not an unbounded text: at line rate the
// converter brings about 350 frames a second, and a text control that keeps every
// line grows by a million lines an hour and relays its whole document as it does.
// Here each line is a frame and a direction in a capped ring (BatchedRingModel: O(1)
// append and drop, 16 bytes a line); its text is made only when the line is painted
// or copied. Appends reach the view kBatchMs after the first line of a batch; a full
// page turns instead of dropping and inserting rows.
#pragma once

#include <QAbstractListModel>
#include <QString>

#include "common/ui/batched_ring_model.h"
#include "canlink/core/can_message.h"

namespace brisel {

struct NetworkLine {
    canlink::TCANMessage msg;
    bool sent = false;
};

class NetworkLogModel : public bb::BatchedRingModel<NetworkLine, QAbstractListModel> {
    Q_OBJECT
public:
    static constexpr std::size_t kCap = 100000;
    static constexpr int kBatchMs = 50;

    explicit NetworkLogModel(QObject* parent = nullptr);

    void append(const canlink::TCANMessage& msg, bool sent);
    void clear();

    // Every line appended so far, up to the cap (the view may lag by one batch).
    std::size_t lineCount() const { return entryCount(); }
    QString lineText(std::size_t i) const { return lineText(entry(i)); }
    static QString lineText(const NetworkLine& line);

signals:
    // A full page took `count` new lines, dropping as many of its oldest, without
    // changing its row count (rows show new lines; a view at the bottom stays there).
    void linesTurned(int count);

public:
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

protected:
    void pageTurned(int count) override { emit linesTurned(count); }
};

}  // namespace brisel
