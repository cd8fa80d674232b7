#include "telegram_list_view.h"

#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QScrollBar>
#include <QTimer>

namespace bb {

namespace {

// Draws the cells of a telegram list.
// The ASCII column holds control characters as their own codes (a saved list keeps
// them so). On screen a CR or LF would break the row, so each control character is
// drawn as its Unicode control picture (U+2400 + code), or as a middle dot where the
// font has no control pictures.
// A cell gets only as much text as it can show: a 1501-byte telegram makes 4503
// characters of hex, and laying all of them out on every repaint only to elide them
// costs milliseconds per row under a flood. The model's text stays whole.
class TelegramCellDelegate : public QStyledItemDelegate {
public:
    TelegramCellDelegate(const QFont& font, QObject* parent)
        : QStyledItemDelegate(parent), m_pictures(QFontMetrics(font).inFontUcs4(0x240D))
    {
    }
    QString displayText(const QVariant& value, const QLocale& locale) const override
    {
        // The base class would turn LF into a line separator first; take the text as it is.
        if (value.typeId() != QMetaType::QString)
            return QStyledItemDelegate::displayText(value, locale);
        QString s = value.toString();
        for (QChar& c : s) {
            if (c.unicode() < 0x20)
                c = m_pictures ? QChar(char16_t(0x2400 + c.unicode())) : QChar(u'\u00B7');
        }
        return s;
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // No character is narrower than this bound, so the cut text still overflows
        // the cell whenever the whole text would, and the ellipsis stays.
        const int narrowest = std::max(1, option->fontMetrics.horizontalAdvance(QLatin1Char('.')) / 2);
        const qsizetype fits = option->rect.width() / narrowest + 4;
        if (option->text.size() > fits)
            option->text.truncate(fits);
    }

private:
    bool m_pictures;
};

}  // namespace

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
    setItemDelegate(new TelegramCellDelegate(font(), this));
}

void TelegramListView::setModel(QAbstractItemModel* model)
{
    if (this->model())
        disconnect(this->model(), nullptr, this, nullptr);
    QTreeView::setModel(model);
    if (model) {
        connect(model, &QAbstractItemModel::rowsInserted, this, &TelegramListView::onRowsInserted);
        // Room for a whole time stamp and a few bytes of hex before the ASCII column.
        const QFontMetrics fm(font());
        header()->resizeSection(0, fm.horizontalAdvance("00:00.00,000") + 16);
        header()->resizeSection(1, fm.horizontalAdvance("length") + 16);
        header()->resizeSection(2, fm.horizontalAdvance("00 ") * 12 + 8);
    }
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
