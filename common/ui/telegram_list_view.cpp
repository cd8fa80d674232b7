#include "telegram_list_view.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTimer>

namespace bb {

TelegramListView::TelegramListView(Scroll scroll, QWidget* parent) : QTreeView(parent), m_scroll(scroll)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setEditTriggers(NoEditTriggers);
    setSelectionBehavior(SelectRows);
    setSelectionMode(SingleSelection);
    setVerticalScrollMode(ScrollPerPixel);
    header()->setSectionsClickable(false);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(true);
}

void TelegramListView::setModel(QAbstractItemModel* model)
{
    if (this->model())
        disconnect(this->model(), nullptr, this, nullptr);
    QTreeView::setModel(model);
    if (model)
        connect(model, &QAbstractItemModel::rowsInserted, this, &TelegramListView::onRowsInserted);
}

void TelegramListView::onRowsInserted(const QModelIndex& parent, int first, int last)
{
    if (parent.isValid())
        return;
    m_pendingRows += last - first + 1;
    if (!m_scrollQueued) {
        m_scrollQueued = true;
        QTimer::singleShot(0, this, &TelegramListView::applyPendingScroll);
    }
}

void TelegramListView::applyPendingScroll()
{
    m_scrollQueued = false;
    const int rows = m_pendingRows;
    m_pendingRows = 0;
    if (!model() || model()->rowCount() == 0)
        return;
    // Lay out first, or the scroll range still lacks the new rows.
    executeDelayedItemsLayout();
    if (m_scroll == Scroll::BringIntoView) {
        // New entries are always the last ones: bringing the newest into view is
        // scrolling to the bottom.
        scrollToBottom();
    } else {
        QScrollBar* bar = verticalScrollBar();
        bar->setValue(bar->value() + 24 * rows);
    }
}

}  // namespace bb
