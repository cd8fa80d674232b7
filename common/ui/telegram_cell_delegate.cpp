#include "telegram_cell_delegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <QTextOption>

namespace bb {

TelegramCellDelegate::TelegramCellDelegate(const QFont& font, QObject* parent, DrawPath path)
    : QStyledItemDelegate(parent), m_pictures(QFontMetrics(font).inFontUcs4(0x240D)), m_path(path)
{
}

QString TelegramCellDelegate::displayText(const QVariant& value, const QLocale& locale) const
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

void TelegramCellDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Keep the characters whose advances fill the cell, and a few more: the cut
    // text still overflows the cell whenever the whole text would, so it is elided
    // to the same characters and the ellipsis stays.
    const int width = option->rect.width();
    int used = 0;
    qsizetype keep = 0;
    while (keep < option->text.size() && used <= width)
        used += option->fontMetrics.horizontalAdvance(option->text.at(keep++));
    if (keep + kSpare < option->text.size())
        option->text.truncate(keep + kSpare);
}

bool TelegramCellDelegate::plain(const QStyleOptionViewItem& opt)
{
    constexpr QStyle::State kMarked =
        QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver | QStyle::State_Editing;
    constexpr QStyleOptionViewItem::ViewItemFeatures kMore = QStyleOptionViewItem::WrapText |
                                                             QStyleOptionViewItem::HasCheckIndicator |
                                                             QStyleOptionViewItem::HasDecoration;
    // Whole rows are selected, so the text takes the whole cell (as the style lays it out).
    return !(opt.state & kMarked) && !(opt.features & kMore) && opt.showDecorationSelected &&
           opt.decorationPosition == QStyleOptionViewItem::Left && opt.direction == Qt::LeftToRight &&
           !opt.text.contains(QChar::LineSeparator) && !opt.text.contains(u'\n');
}

void TelegramCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    if (m_path == DrawPath::Style || !plain(opt)) {
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        return;
    }
    painter->save();
    painter->setClipRect(opt.rect);
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
    if (!opt.text.isEmpty()) {
        QPalette::ColorGroup group = (opt.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
        if (group == QPalette::Normal && !(opt.state & QStyle::State_Active))
            group = QPalette::Inactive;
        painter->setPen(opt.palette.color(group, QPalette::Text));
        drawText(painter, opt, style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1);
    }
    painter->restore();
}

// One line in the cell: laid out once; drawn from that layout when it fits, else
// cut with an ellipsis to the width and drawn at the line's baseline.
void TelegramCellDelegate::drawText(QPainter* painter, const QStyleOptionViewItem& opt, int margin)
{
    const QRect textRect = opt.rect.adjusted(margin, 0, -margin, 0);
    QTextOption textOption;
    textOption.setWrapMode(QTextOption::ManualWrap);
    textOption.setTextDirection(opt.direction);
    textOption.setAlignment(QStyle::visualAlignment(opt.direction, opt.displayAlignment));
    QTextLayout layout(opt.text, opt.font);
    layout.setTextOption(textOption);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        line.setLineWidth(textRect.width());
        line.setPosition(QPointF(0, 0));
    }
    layout.endLayout();
    if (!line.isValid())
        return;
    const QRect placed =
        QStyle::alignedRect(opt.direction, opt.displayAlignment, layout.boundingRect().size().toSize(), textRect);
    const QPointF position = placed.topLeft();
    if (line.naturalTextWidth() > textRect.width()) {
        const QString elided = QFontMetrics(opt.font).elidedText(opt.text.mid(line.textStart(), line.textLength()),
                                                                 opt.textElideMode, textRect.width());
        painter->setFont(opt.font);
        painter->drawText(QPointF(position.x() + line.x(), position.y() + line.y() + line.ascent()), elided);
    } else {
        line.draw(painter, position);
    }
}

}  // namespace bb
