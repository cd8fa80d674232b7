// The report-style list view of a telegram list: read-only, whole rows selected,
// headers that cannot be clicked. After appends it either brings the newest entry
// into view or scrolls down by 24 pixels per entry, as the tool chooses. Scrolling
// is done once per event-loop turn, however many entries arrived, so a flood of
// telegrams does not repaint the list once per telegram.
//
// A list view of our own over the ring model, not a QTreeView: a tree view keeps a
// record per row and lays all of them out again whenever rows come or go, which at
// the cap of 10001 rows is milliseconds per telegram. Here every row has the same
// height, so a row's place is its number times that height, and appending or
// dropping rows costs the same however long the list is. It draws a row exactly as
// the tree view did (the same style calls, delegate and focus frame) and paints
// only the rows in view. Cells are drawn by TelegramCellDelegate, which places a
// row's glyphs without shaping its text again.
// Rows dropped at the top and scrolling move the pixels on screen (Qt moves what is
// still to be repainted with them), so following arriving rows paints only the
// rows that came into view. When a screenful or more moves at once (a flood's
// batch, a jump), the whole view is painted anew, at most once per frame of the
// screen (kFrameMs).
#pragma once

#include <QAbstractItemView>
#include <QElapsedTimer>

#include <climits>
#include <cstdint>

class QHeaderView;
class QTimer;

namespace bb {


class TelegramListView : public QAbstractItemView {
    Q_OBJECT
public:
    enum class Scroll { BringIntoView, By24Pixels };
    static constexpr int kFrameMs = 16;

    explicit TelegramListView(Scroll scroll = Scroll::BringIntoView, QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    void setSelectionModel(QItemSelectionModel* selectionModel) override;
    Scroll scrollRule() const { return m_scroll; }

    QHeaderView* header() const { return m_header; }
    int columnWidth(int column) const;
    void setColumnWidth(int column, int width);
    int rowHeight() const { return m_rowHeight; }

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    void reset() override;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    int sizeHintForColumn(int column) const override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;

private:
    void onRowsInserted(const QModelIndex& parent, int first, int last);
    void onRowsRemoved(const QModelIndex& parent, int first, int last);
    void queueLayout();
    void applyPendingScroll();
    // Repaints the rows once the frame since the last paint is over.
    void requestRepaint();
    int rowCount() const;
    int rowAt(int viewportY) const;
    void measureRowHeight();
    // Marks the rows from `row` to the bottom of the view for painting.
    void updateRowsFrom(int row);
    // Draws row `row` with its top at y and its first column at x.
    void drawRow(QPainter& painter, const QStyleOptionViewItem& base, int row, int x, int y) const;

    QHeaderView* m_header;
    Scroll m_scroll;
    int m_rowHeight = 0;
    int m_pendingRows = 0;
    int m_newRowsFrom = INT_MAX;  // the first row appended since the last layout
    bool m_scrollQueued = false;
    int m_hoverRow = -1;
    QElapsedTimer m_sincePaint;
    QTimer* m_frameTimer;
    bool m_repaintAll = false;  // the whole view is to be painted when the frame timer fires
};

}  // namespace bb
