// The report-style list view of a telegram list: read-only, whole rows selected,
// headers that cannot be clicked. After appends it either brings the newest entry
// into view or scrolls down by 24 pixels per entry, as the tool chooses. Scrolling
// is done once per event-loop turn, however many entries arrived, so a flood of
// telegrams does not repaint the list once per telegram.
#pragma once

#include <QTreeView>

namespace bb {

class TelegramListView : public QTreeView {
    Q_OBJECT
public:
    enum class Scroll { BringIntoView, By24Pixels };

    explicit TelegramListView(Scroll scroll = Scroll::BringIntoView, QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    Scroll scrollRule() const { return m_scroll; }

private:
    void onRowsInserted(const QModelIndex& parent, int first, int last);
    void applyPendingScroll();

    Scroll m_scroll;
    int m_pendingRows = 0;
    bool m_scrollQueued = false;
};

}  // namespace bb
