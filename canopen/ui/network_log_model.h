// The "Network" page: one line per frame sent or received, " %3.3X         %d
// %s" (COB-ID, Len, data in hex) followed by a short description of the frame.
//
// The page holds the last kCap lines, not an unbounded text: at line rate the
// converter brings about 350 frames a second, and a text control that keeps every
// line grows by a million lines an hour and relays its whole document as it does.
// Here each line is a frame and a direction in a ring (O(1) append and drop, 16
// bytes a line); its text is made only when the line is painted or copied. Appends
// reach the view in batches at most every kBatchMs.
#pragma once

#include <QAbstractListModel>
#include <QString>

#include <deque>

#include "common/core/ring_log.h"
#include "devicenet/core/can_message.h"

class QTimer;

namespace brisel {

struct NetworkLine {
    canlink::TCANMessage msg;
    bool sent = false;
};

class NetworkLogModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr std::size_t kCap = 100000;
    static constexpr int kBatchMs = 50;

    explicit NetworkLogModel(QObject* parent = nullptr);

    void append(const canlink::TCANMessage& msg, bool sent);
    void clear();
    void flush();

    // Every line appended so far, up to the cap (the view may lag by one batch).
    std::size_t lineCount() const;
    QString lineText(std::size_t i) const;
    static QString lineText(const NetworkLine& line);

    int rowCount(const QModelIndex& parent = {}) const override;

signals:
    // A full page took `count` new lines, dropping as many of its oldest, without
    // changing its row count (rows show new lines; a view at the bottom stays there).
    void linesTurned(int count);

public:
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    const NetworkLine& line(std::size_t i) const;

    bb::RingLog<NetworkLine> m_lines;
    std::deque<NetworkLine> m_pending;
    QTimer* m_batch;
};

}  // namespace brisel
