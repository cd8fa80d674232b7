#include "telegram_list_view.h"

#include "quiet_scroll_bar.h"
#include "telegram_cell_delegate.h"

#include <QApplication>
#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>
#include <cstdlib>

namespace bb {

namespace {

// A scroll bar repaints for every step set, changed or not: set only what changed,
// or each batch of rows would repaint both bars.
// The scroll area answers every range change by laying its bars out again, which
// raises them and so repaints both bars whole, for every row a growing list takes.
// That layout matters only when a bar appears or goes (its maximum reaches or leaves
// 0); a range that changes above 0 and keeps the value is set without telling it
// (the bar itself still repaints when its handle moves).
void setSteps(QScrollBar* bar, int maximum, int page, int single)
{
    if (bar->maximum() != maximum || bar->minimum() != 0) {
        const bool keepsLayout = bar->minimum() == 0 && bar->maximum() > 0 && maximum > 0;
        const bool keepsValue = bar->value() <= maximum;
        const QSignalBlocker quiet(keepsLayout && keepsValue ? bar : nullptr);
        bar->setRange(0, maximum);
    }
    if (bar->pageStep() != page)
        bar->setPageStep(page);
    if (bar->singleStep() != single)
        bar->setSingleStep(single);
}

}  // namespace

TelegramListView::TelegramListView(Scroll scroll, QWidget* parent)
    : QAbstractItemView(parent),
      m_header(new QHeaderView(Qt::Horizontal, this)),
      m_scroll(scroll),
      m_frameTimer(new QTimer(this))
{
    m_frameTimer->setSingleShot(true);
    // Bars that repaint only when their handle moves on screen; the view's own
    // handling of their signals is connected again for the new bars.
    setVerticalScrollBar(new QuietScrollBar(Qt::Vertical));
    setHorizontalScrollBar(new QuietScrollBar(Qt::Horizontal));
    connect(verticalScrollBar(), SIGNAL(actionTriggered(int)), this, SLOT(verticalScrollbarAction(int)),
            Qt::UniqueConnection);
    connect(horizontalScrollBar(), SIGNAL(actionTriggered(int)), this, SLOT(horizontalScrollbarAction(int)),
            Qt::UniqueConnection);
    connect(verticalScrollBar(), SIGNAL(valueChanged(int)), this, SLOT(verticalScrollbarValueChanged(int)),
            Qt::UniqueConnection);
    connect(horizontalScrollBar(), SIGNAL(valueChanged(int)), this, SLOT(horizontalScrollbarValueChanged(int)),
            Qt::UniqueConnection);
    // The paint fills its area before it draws the rows: the viewport's and its
    // parents' backgrounds are not painted first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    connect(m_frameTimer, &QTimer::timeout, this, [this] {
        m_repaintAll = false;
        viewport()->update();
    });
    setEditTriggers(NoEditTriggers);
    setSelectionBehavior(SelectRows);
    setSelectionMode(SingleSelection);
    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollMode(ScrollPerPixel);
    m_header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_header->setSectionsClickable(false);
    m_header->setSectionsMovable(false);
    m_header->setFirstSectionMovable(false);
    m_header->setStretchLastSection(true);
    connect(m_header, &QHeaderView::sectionResized, this, [this] {
        updateGeometries();
        viewport()->update();
    });
    connect(m_header, &QHeaderView::sectionCountChanged, this, [this] {
        updateGeometries();
        viewport()->update();
    });
    connect(m_header, &QHeaderView::sectionHandleDoubleClicked, this, [this](int column) {
        m_header->resizeSection(column, std::max(sizeHintForColumn(column), m_header->sectionSizeHint(column)));
    });
    connect(m_header, &QHeaderView::geometriesChanged, this, &TelegramListView::updateGeometries);
    setItemDelegate(new TelegramCellDelegate(font(), this));
}

void TelegramListView::setModel(QAbstractItemModel* model)
{
    if (this->model())
        disconnect(this->model(), nullptr, this, nullptr);
    QAbstractItemView::setModel(model);
    m_header->setModel(model);
    m_header->setSelectionModel(selectionModel());
    if (model) {
        connect(model, &QAbstractItemModel::rowsInserted, this, &TelegramListView::onRowsInserted);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &TelegramListView::onRowsRemoved);
        // Room for a whole time stamp and a few bytes of hex before the ASCII column.
        const QFontMetrics fm(font());
        m_header->resizeSection(0, fm.horizontalAdvance("00:00.00,000") + 16);
        m_header->resizeSection(1, fm.horizontalAdvance("length") + 16);
        m_header->resizeSection(2, fm.horizontalAdvance("00 ") * 12 + 8);
    }
    measureRowHeight();
    updateGeometries();
}

void TelegramListView::setSelectionModel(QItemSelectionModel* selectionModel)
{
    QAbstractItemView::setSelectionModel(selectionModel);
    // Called by setModel before the header has the new model; setModel hands it on then.
    if (selectionModel && m_header->model() == selectionModel->model())
        m_header->setSelectionModel(selectionModel);
}

int TelegramListView::columnWidth(int column) const
{
    return m_header->sectionSize(column);
}

void TelegramListView::setColumnWidth(int column, int width)
{
    m_header->resizeSection(column, width);
}

int TelegramListView::rowCount() const
{
    return model() ? model()->rowCount(rootIndex()) : 0;
}

int TelegramListView::rowAt(int viewportY) const
{
    if (m_rowHeight <= 0 || viewportY + verticalOffset() < 0)
        return -1;
    const int row = (viewportY + verticalOffset()) / m_rowHeight;
    return row < rowCount() ? row : -1;
}

// Every row is as high as the first row of the list would be in a tree view with
// uniform row heights: the highest of its cells.
void TelegramListView::measureRowHeight()
{
    const int before = m_rowHeight;
    m_rowHeight = 0;
    if (model() && itemDelegate()) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        const bool rows = rowCount() > 0;
        for (int c = 0; c < m_header->count(); ++c) {
            const QModelIndex index = rows ? model()->index(0, c, rootIndex()) : QModelIndex();
            if (!rows) {
                QStyleOptionViewItem o = option;
                o.features |= QStyleOptionViewItem::HasDisplay;
                o.text = QStringLiteral("0");
                m_rowHeight = std::max(m_rowHeight, style()->sizeFromContents(QStyle::CT_ItemViewItem, &o, QSize(), this).height());
            } else {
                m_rowHeight = std::max(m_rowHeight, itemDelegate()->sizeHint(option, index).height());
            }
        }
    }
    if (m_rowHeight <= 0)
        m_rowHeight = fontMetrics().height() + 2;
    if (m_rowHeight != before)
        viewport()->update();
}

QRect TelegramListView::visualRect(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex() || index.row() >= rowCount())
        return {};
    return QRect(m_header->sectionViewportPosition(index.column()), index.row() * m_rowHeight - verticalOffset(),
                 m_header->sectionSize(index.column()), m_rowHeight);
}

void TelegramListView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (!index.isValid() || index.model() != model() || m_rowHeight <= 0)
        return;
    // Vertical: by pixels, as a tree view with per-pixel scrolling does.
    QScrollBar* v = verticalScrollBar();
    const int top = index.row() * m_rowHeight - v->value();
    const int height = viewport()->height();
    // (A row brought up from below stops one pixel short of the bottom, as in a tree view.)
    if (hint == PositionAtTop || (hint == EnsureVisible && top < 0))
        v->setValue(v->value() + top);
    else if (hint == PositionAtBottom || (hint == EnsureVisible && top + m_rowHeight > height))
        v->setValue(v->value() + top + m_rowHeight - height - 1);
    else if (hint == PositionAtCenter)
        v->setValue(v->value() + top - (height - m_rowHeight) / 2);
    // Horizontal: bring the cell's column in.
    const int width = viewport()->width();
    const int offset = m_header->offset();
    const int position = m_header->sectionPosition(index.column());
    const int cell = m_header->sectionSize(index.column());
    if (hint == PositionAtCenter) {
        horizontalScrollBar()->setValue(position - (width - cell) / 2);
    } else if (position - offset < 0 || cell > width) {
        horizontalScrollBar()->setValue(position);
    } else if (position - offset + cell > width) {
        horizontalScrollBar()->setValue(position - width + cell);
    }
}

QModelIndex TelegramListView::indexAt(const QPoint& point) const
{
    const int row = rowAt(point.y());
    const int column = m_header->logicalIndexAt(point.x());
    if (row < 0 || column < 0)
        return {};
    return model()->index(row, column, rootIndex());
}

void TelegramListView::reset()
{
    QAbstractItemView::reset();
    m_hoverRow = -1;
    measureRowHeight();
    updateGeometries();
    viewport()->update();
}

QModelIndex TelegramListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers)
{
    const int rows = rowCount();
    if (rows == 0 || !model())
        return {};
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return model()->index(0, 0, rootIndex());
    const int row = current.row();
    // A page is the row a viewport's height above or below the current row's top.
    const int height = viewport()->height();
    const int pageUp = m_rowHeight > 0 ? (row * m_rowHeight - height) / m_rowHeight : row - 1;
    const int pageDown = m_rowHeight > 0 ? (row * m_rowHeight + height) / m_rowHeight : row + 1;
    const auto at = [&](int r) { return model()->index(std::clamp(r, 0, rows - 1), current.column(), rootIndex()); };
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious:
        return at(row - 1);
    case MoveDown:
    case MoveNext:
        return at(row + 1);
    case MovePageUp:
        return at(pageUp);
    case MovePageDown:
        return at(pageDown);
    case MoveHome:
        return at(0);
    case MoveEnd:
        return at(rows - 1);
    case MoveLeft:
    case MoveRight: {
        // Whole rows are selected: left and right scroll the columns instead.
        QScrollBar* h = horizontalScrollBar();
        const bool left = (cursorAction == MoveLeft) != isRightToLeft();
        h->setValue(h->value() + (left ? -h->singleStep() : h->singleStep()));
        updateGeometries();
        viewport()->update();
        return current;
    }
    }
    return current;
}

int TelegramListView::horizontalOffset() const
{
    return m_header->offset();
}

int TelegramListView::verticalOffset() const
{
    return verticalScrollBar()->value();
}

bool TelegramListView::isIndexHidden(const QModelIndex&) const
{
    return false;
}

void TelegramListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command)
{
    if (!selectionModel() || !model() || m_rowHeight <= 0 || rowCount() == 0)
        return;
    const QRect r = rect.normalized();
    const int offset = verticalOffset();
    const int first = std::clamp((r.top() + offset) / m_rowHeight, 0, rowCount() - 1);
    const int last = std::clamp((r.bottom() + offset) / m_rowHeight, 0, rowCount() - 1);
    const int lastColumn = model()->columnCount(rootIndex()) - 1;
    const QItemSelection selection(model()->index(first, 0, rootIndex()), model()->index(last, lastColumn, rootIndex()));
    selectionModel()->select(selection, command | QItemSelectionModel::Rows);
}

QRegion TelegramListView::visualRegionForSelection(const QItemSelection& selection) const
{
    QRegion region;
    const int width = viewport()->width();
    for (const QItemSelectionRange& range : selection) {
        if (!range.isValid())
            continue;
        const int top = range.top() * m_rowHeight - verticalOffset();
        const int bottom = (range.bottom() + 1) * m_rowHeight - verticalOffset();
        region += QRect(0, top, width, bottom - top);
    }
    return region;
}

// The header above the rows, and the scroll ranges: rows times their height high,
// the header's length wide, both by pixels.
void TelegramListView::updateGeometries()
{
    const QSize hint = m_header->isHidden() ? QSize(0, 0) : m_header->sizeHint();
    // Setting the margins lays the scroll area out and repaints it: only on a change.
    if (viewportMargins() != QMargins(0, hint.height(), 0, 0))
        setViewportMargins(0, hint.height(), 0, 0);
    // (Each batch of rows comes here: what did not change is not set again.)
    const QRect vg = viewport()->geometry();
    const QRect headerRect(vg.left(), vg.top() - hint.height(), vg.width(), hint.height());
    if (m_header->geometry() != headerRect)
        m_header->setGeometry(headerRect);
    m_header->setOffset(horizontalScrollBar()->value());

    if (model()) {
        const QSize size = viewport()->size();
        const int rows = rowCount();
        QScrollBar* v = verticalScrollBar();
        const int inView = m_rowHeight > 0 ? size.height() / m_rowHeight : rows;
        setSteps(v, std::max(0, m_rowHeight * rows - size.height()), size.height(),
                 std::max(size.height() / (inView + 1), 2));

        int width = size.width();
        const int length = m_header->length();
        if (v->maximum() <= 0) {
            const QSize max = maximumViewportSize();  // asks the scroll bars' styles: only when needed
            if (max.width() >= length)
                width = max.width();
        }
        // The columns that fit, counted from the last, set the step of the arrows.
        int columnsInView = 0;
        for (int x = 0, c = m_header->count() - 1; c >= 0; --c) {
            x += m_header->sectionSize(c);
            if (x > width)
                break;
            ++columnsInView;
        }
        columnsInView = std::max(1, columnsInView);
        setSteps(horizontalScrollBar(), std::max(length - width, 0), width, std::max(width / (columnsInView + 1), 2));
    }
    QAbstractItemView::updateGeometries();
}

int TelegramListView::sizeHintForColumn(int column) const
{
    // The rows in view, not all 10001: what a double click on the header's handle fits.
    if (!model() || m_rowHeight <= 0)
        return -1;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    int hint = 0;
    const int first = std::max(0, rowAt(0));
    const int last = std::min(rowCount() - 1, first + viewport()->height() / m_rowHeight + 1);
    for (int r = first; r <= last; ++r)
        hint = std::max(hint, itemDelegate()->sizeHint(option, model()->index(r, column, rootIndex())).width());
    return hint;
}

void TelegramListView::scrollContentsBy(int dx, int dy)
{
    // A jump of a screenful or more: every row in view is painted anew, in the next
    // frame (the cap dropping a focused current row makes the view jump to the top
    // and back with every batch).
    if (dx == 0 && std::abs(dy) >= viewport()->height()) {
        requestRepaint();
        return;
    }
    if (dx) {
        const int old = m_header->offset();
        m_header->setOffset(horizontalScrollBar()->value());
        dx = isRightToLeft() ? m_header->offset() - old : old - m_header->offset();
    }
    viewport()->scroll(dx, dy);
}

void TelegramListView::onRowsInserted(const QModelIndex& parent, int first, int last)
{
    if (parent.isValid())
        return;
    const int count = last - first + 1;
    if (rowCount() == count)
        measureRowHeight();  // the first rows: the height a tree view would take from them
    if (first < rowCount() - count)
        viewport()->update();  // rows in between: those below moved down
    else
        m_newRowsFrom = std::min(m_newRowsFrom, first);  // painted once the list has followed them
    m_pendingRows += count;
    queueLayout();
}

void TelegramListView::onRowsRemoved(const QModelIndex& parent, int first, int last)
{
    if (parent.isValid())
        return;
    const int count = last - first + 1;
    const int hover = m_hoverRow;
    m_hoverRow = -1;
    if (first == 0 && m_rowHeight > 0) {
        // The rows below took the dropped rows' places: their pixels move up (a
        // screenful or more: every row is painted anew, in the next frame).
        if (static_cast<qint64>(count) * m_rowHeight < viewport()->height())
            viewport()->scroll(0, -count * m_rowHeight);
        else
            requestRepaint();
        // The row that was under the mouse moved with them, still highlighted.
        if (hover >= count && !m_repaintAll)
            viewport()->update(QRect(0, (hover - count) * m_rowHeight - verticalOffset(), viewport()->width(), m_rowHeight));
        if (m_newRowsFrom != INT_MAX)
            m_newRowsFrom = std::max(0, m_newRowsFrom - count);
    } else {
        viewport()->update();
    }
    queueLayout();
}

void TelegramListView::updateRowsFrom(int row)
{
    if (m_repaintAll)
        return;  // the whole view is painted in the next frame anyway
    const int top = std::max(0, row * m_rowHeight - verticalOffset());
    if (top < viewport()->height())
        viewport()->update(QRect(0, top, viewport()->width(), viewport()->height() - top));
}

// Rows come and go in batches (the cap drops the first rows, then the new ones
// come): the scroll range follows once per event-loop turn, after the whole batch,
// so the list scrolls once and not back and forth.
void TelegramListView::queueLayout()
{
    if (!m_scrollQueued) {
        m_scrollQueued = true;
        QTimer::singleShot(0, this, &TelegramListView::applyPendingScroll);
    }
}

void TelegramListView::requestRepaint()
{
    if (m_frameTimer->isActive())
        return;
    const qint64 since = m_sincePaint.isValid() ? m_sincePaint.elapsed() : kFrameMs;
    if (since >= kFrameMs) {
        viewport()->update();
    } else {
        m_repaintAll = true;
        m_frameTimer->start(static_cast<int>(kFrameMs - since));
    }
}

void TelegramListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    viewport()->update();
}

void TelegramListView::applyPendingScroll()
{
    m_scrollQueued = false;
    const int rows = m_pendingRows;
    m_pendingRows = 0;
    updateGeometries();
    if (model() && rowCount() > 0 && rows > 0) {
        if (m_scroll == Scroll::BringIntoView) {
            // New entries are always the last ones: bringing the newest into view is
            // scrolling to the bottom (the range is up to date already).
            verticalScrollBar()->setValue(verticalScrollBar()->maximum());
        } else {
            QScrollBar* bar = verticalScrollBar();
            bar->setValue(bar->value() + 24 * rows);
        }
    }
    // The rows that came are in their places now; the pixels of the others moved.
    if (m_newRowsFrom < rowCount())
        updateRowsFrom(m_newRowsFrom);
    m_newRowsFrom = INT_MAX;
}

// The same calls, in the same order, as a tree view without branches makes for a
// row, so the row looks the same.
void TelegramListView::drawRow(QPainter& painter, const QStyleOptionViewItem& base, int row, int x, int y) const
{
    QStyleOptionViewItem opt = base;
    const QStyle::State state = base.state;
    const bool enabled = (state & QStyle::State_Enabled) != 0;
    const bool focus = hasFocus();
    const QModelIndex current = currentIndex();
    bool currentRowHasFocus = false;
    opt.showDecorationSelected = true;  // whole rows are selected
    const int columns = m_header->count();
    QStyleOptionViewItem::ViewItemPosition position = QStyleOptionViewItem::OnlyOne;
    for (int visual = 0; visual < columns; ++visual) {
        const int column = m_header->logicalIndex(visual);
        if (m_header->isSectionHidden(column))
            continue;
        const int left = x + m_header->sectionPosition(column);
        const int width = m_header->sectionSize(column);
        const QModelIndex index = model()->index(row, column, rootIndex());
        if (!index.isValid())
            continue;
        if (columns == 1)
            position = QStyleOptionViewItem::OnlyOne;
        else if (visual == 0)
            position = QStyleOptionViewItem::Beginning;
        else if (visual == columns - 1)
            position = QStyleOptionViewItem::End;
        else
            position = QStyleOptionViewItem::Middle;
        opt.state = state;
        opt.viewItemPosition = position;
        if (selectionModel() && selectionModel()->isSelected(index))
            opt.state |= QStyle::State_Selected;
        if (focus && current == index)
            currentRowHasFocus = true;
        opt.state.setFlag(QStyle::State_MouseOver, row == m_hoverRow);
        if (enabled) {
            QPalette::ColorGroup group;
            if ((model()->flags(index) & Qt::ItemIsEnabled) == 0) {
                opt.state &= ~QStyle::State_Enabled;
                group = QPalette::Disabled;
            } else if (opt.state & QStyle::State_Active) {
                group = QPalette::Active;
            } else {
                group = QPalette::Inactive;
            }
            opt.palette.setCurrentColorGroup(group);
        }
        const QStyle::State withSelection = opt.state;
        if (column == 0) {
            // The (empty) branch area of the first column, then the item's background.
            opt.rect = QRect(left, y, 0, m_rowHeight);
            opt.showDecorationSelected = style()->styleHint(QStyle::SH_ItemView_ShowDecorationSelected, &opt, this);
            style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &opt, &painter, this);
            opt.showDecorationSelected = true;
        }
        opt.state &= ~QStyle::State_Selected;
        opt.rect = QRect(left, y, width, m_rowHeight);
        style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &opt, &painter, this);
        opt.state = withSelection;
        itemDelegate()->paint(&painter, opt, index);
    }
    if (currentRowHasFocus) {
        QStyleOptionFocusRect o;
        o.QStyleOption::operator=(base);
        o.state |= QStyle::State_KeyboardFocusChange;
        const QPalette::ColorGroup group = (base.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
        const bool selected = selectionModel() && selectionModel()->isRowSelected(row, rootIndex());
        o.backgroundColor = base.palette.color(group, selected ? QPalette::Highlight : QPalette::Window);
        const QRect focusRect(x, y, m_header->length(), m_rowHeight);
        o.rect = style()->visualRect(layoutDirection(), viewport()->rect(), focusRect);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &o, &painter);
    }
}

void TelegramListView::paintEvent(QPaintEvent* event)
{
    m_sincePaint.start();
    QPainter painter(viewport());
    const QRect area = event->rect();
    const QBrush background = viewport()->palette().brush(viewport()->backgroundRole());
    const int rows = rowCount();
    if (!model() || rows == 0 || m_header->count() == 0 || m_rowHeight <= 0) {
        painter.fillRect(area, background);
        return;
    }
    QStyleOptionViewItem base;
    initViewItemOption(&base);
    const int offset = verticalOffset();
    const int first = std::max(0, (area.top() + offset) / m_rowHeight);
    const int last = std::min(rows - 1, (area.bottom() + offset) / m_rowHeight);
    const int x = -m_header->offset();
    // One fill for the whole area, as the viewport's own background would be.
    painter.fillRect(area, background);
    for (int row = first; row <= last; ++row)
        drawRow(painter, base, row, x, row * m_rowHeight - offset);
}

bool TelegramListView::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
    case QEvent::HoverLeave: {
        const int row = event->type() == QEvent::HoverLeave
                            ? -1
                            : rowAt(static_cast<QHoverEvent*>(event)->position().toPoint().y());
        if (row != m_hoverRow) {
            for (int r : {m_hoverRow, row})
                if (r >= 0)
                    viewport()->update(QRect(0, r * m_rowHeight - verticalOffset(), viewport()->width(), m_rowHeight));
            m_hoverRow = row;
        }
        break;
    }
    default:
        break;
    }
    return QAbstractItemView::viewportEvent(event);
}

void TelegramListView::changeEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
    case QEvent::EnabledChange:
    case QEvent::ActivationChange:
        if (event->type() != QEvent::ActivationChange && event->type() != QEvent::EnabledChange)
            measureRowHeight();
        break;
    default:
        break;
    }
    QAbstractItemView::changeEvent(event);
}

// Focus changes how every row is drawn (the active or inactive colours).
void TelegramListView::focusInEvent(QFocusEvent* event)
{
    QAbstractItemView::focusInEvent(event);
    viewport()->update();
}

void TelegramListView::focusOutEvent(QFocusEvent* event)
{
    QAbstractItemView::focusOutEvent(event);
    viewport()->update();
}

}  // namespace bb
