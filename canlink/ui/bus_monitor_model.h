// The bus monitor page's lines ("Network"): one line per frame sent or received, in a
// capped ring (BatchedRingModel: O(1) append and drop), handed to the views in batches
// kBatchMs after the first line of a batch. A full page turns instead of dropping and
// inserting rows.
//
// Each protocol gives its describer, which makes a line's text when the line is
// painted or copied: a frame is stored, not its text, so a flood costs no text per
// frame that nobody looks at. A protocol whose lines carry more than one frame (a
// message put back together from its fragments) appends them as ready text instead.
#pragma once

#include <QAbstractListModel>
#include <QString>

#include <functional>

#include "canlink/core/can_message.h"
#include "common/ui/batched_ring_model.h"

namespace canlink {

struct BusMonitorLine {
    TCANMessage msg;
    bool sent = false;
    QString text;  // a line appended as text; empty for a frame
};

using BusMonitorDescriber = std::function<QString(const BusMonitorLine& line)>;

class BusMonitorModel : public bb::BatchedRingModel<BusMonitorLine, QAbstractListModel> {
    Q_OBJECT
public:
    static constexpr int kBatchMs = 50;

    // A page of at most `lines` lines; without a describer only text lines are shown.
    BusMonitorModel(std::size_t lines, BusMonitorDescriber describe, QObject* parent = nullptr);

    void append(const TCANMessage& msg, bool sent);
    void appendText(QString text);
    void clear();

    // Every line appended so far, up to the cap (the view may lag by one batch).
    std::size_t lineCount() const { return entryCount(); }
    QString lineText(std::size_t i) const { return lineText(entry(i)); }
    QString lineText(const BusMonitorLine& line) const
    {
        return line.text.isEmpty() && m_describe ? m_describe(line) : line.text;
    }

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

signals:
    // A full page took `count` new lines, dropping as many of its oldest, without
    // changing its row count (rows show new lines; a view at the bottom stays there).
    void linesTurned(int count);

protected:
    void pageTurned(int count) override { emit linesTurned(count); }

private:
    BusMonitorDescriber m_describe;
};

}  // namespace canlink
