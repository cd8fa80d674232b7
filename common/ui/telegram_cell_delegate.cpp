#include "telegram_cell_delegate.h"

#include "glyph_table.h"

#include <QApplication>
#include <QGlyphRun>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <QTextOption>

namespace bb {

TelegramCellDelegate::TelegramCellDelegate(const QFont& font, QObject* parent, DrawPath path)
    : QStyledItemDelegate(parent), m_pictures(QFontMetrics(font).inFontUcs4(0x240D)), m_path(path)
{
}

TelegramCellDelegate::~TelegramCellDelegate() = default;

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
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect textRect = opt.rect.adjusted(margin, 0, -margin, 0);
        if (!drawPlacedText(painter, opt, textRect))
            drawShapedText(painter, opt, textRect);
    }
    painter->restore();
}

// The line as drawShapedText draws it: its glyphs where shaping puts them, cut as
// QFontMetrics::elidedText cuts (the characters before the one that takes the
// width up to the room left for the ellipsis, when there are two or more), with the
// ellipsis kerned against the last character kept.
bool TelegramCellDelegate::drawPlacedText(QPainter* painter, const QStyleOptionViewItem& opt, const QRect& textRect) const
{
    const QFont& font = opt.font;
    if (opt.direction != Qt::LeftToRight || opt.textElideMode != Qt::ElideRight ||
        !(QStyle::visualAlignment(opt.direction, opt.displayAlignment) & Qt::AlignLeft) || font.underline() ||
        font.overline() || font.strikeOut() || font.capitalization() != QFont::MixedCase)
        return false;
    if (!m_glyphs || m_glyphs->font() != font)
        m_glyphs = std::make_unique<GlyphTable>(font);
    GlyphTable& table = *m_glyphs;
    if (table.lineHeight() <= 0)
        return false;

    const QString& text = opt.text;
    const qsizetype n = text.size();
    m_indexes.resize(n + 1);
    m_x.resize(n + 1);
    int x = 0;
    for (qsizetype i = 0; i < n; ++i) {
        int advance = 0;
        int kern = 0;
        if (!table.glyph(text[i].unicode(), &m_indexes[i], &advance) ||
            (i + 1 < n && !table.kerning(text[i].unicode(), text[i + 1].unicode(), &kern)))
            return false;
        m_x[i] = x;
        x += advance + kern;
    }
    m_x[n] = x;  // the line's natural width

    qsizetype count = n;
    const int available = textRect.width() * 64;
    if (x > available && n > 1) {
        constexpr char16_t kEllipsis = 0x2026;
        quint32 ellipsis = 0;
        int ellipsisWidth = 0;
        if (!table.glyph(kEllipsis, &ellipsis, &ellipsisWidth))
            return false;
        const int room = available - ellipsisWidth;
        if (room < 0)
            return true;  // elided to nothing
        qsizetype cut = 0;
        for (int width = 0;; ++cut) {
            width += m_x[cut + 1] - m_x[cut];
            if (cut + 1 >= n || width >= room)
                break;
        }
        int at = 0;
        if (cut > 0) {
            quint32 last = 0;
            int lastAdvance = 0;
            int kern = 0;
            if (!table.glyph(text[cut - 1].unicode(), &last, &lastAdvance) ||
                !table.kerning(text[cut - 1].unicode(), kEllipsis, &kern))
                return false;
            at = m_x[cut - 1] + lastAdvance + kern;
        }
        m_indexes[cut] = ellipsis;
        m_x[cut] = at;
        count = cut + 1;
    }

    m_positions.resize(count);
    for (qsizetype i = 0; i < count; ++i)
        m_positions[i] = QPointF(m_x[i] / 64.0, 0);
    const QRect placed = QStyle::alignedRect(opt.direction, opt.displayAlignment,
                                             QSize(textRect.width(), table.lineHeight()), textRect);
    m_indexes.resize(count);
    QGlyphRun run;  // shares the lists for this paint
    run.setRawFont(table.rawFont());
    run.setGlyphIndexes(m_indexes);
    run.setPositions(m_positions);
    painter->drawGlyphRun(QPointF(placed.left(), placed.top() + table.ascent()), run);
    return true;
}

// One line in the cell: laid out once; drawn from that layout when it fits, else
// cut with an ellipsis to the width and drawn at the line's baseline.
void TelegramCellDelegate::drawShapedText(QPainter* painter, const QStyleOptionViewItem& opt, const QRect& textRect)
{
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
