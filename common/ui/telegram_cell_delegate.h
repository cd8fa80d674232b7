// Draws the cells of a telegram list.
//
// The ASCII column holds control characters as their own codes (a saved list keeps
// them so). On screen a CR or LF would break the row, so each control character is
// drawn as its Unicode control picture (U+2400 + code), or as a middle dot where the
// font has no control pictures.
//
// A cell gets only as much text as it can show: a 1501-byte telegram makes 4503
// characters of hex, and laying all of them out only to elide them costs
// milliseconds per row under a flood. The model's text stays whole.
//
// A plain cell (its text on the plain background: not selected, current or under
// the mouse, no decoration) is drawn with the steps the style takes for it, but its
// text is placed glyph by glyph from what shaping made of its characters and their
// neighbours before (GlyphTable), elided where the style would elide it: a row of
// hex and ASCII is not shaped at all. Text the table does not know is shaped once
// when it fits and three times when it is elided, where the style shapes it once
// more in each case. DrawPath::Style hands every cell to the style, as a reference
// to hold the quick paths to.
#pragma once

#include <QList>
#include <QPointF>
#include <QStyledItemDelegate>

#include <memory>

namespace bb {

class GlyphTable;

class TelegramCellDelegate : public QStyledItemDelegate {
public:
    enum class DrawPath { Quick, Style };

    TelegramCellDelegate(const QFont& font, QObject* parent, DrawPath path = DrawPath::Quick);
    ~TelegramCellDelegate() override;

    QString displayText(const QVariant& value, const QLocale& locale) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    static constexpr qsizetype kSpare = 4;  // more characters than kerning can pull into a cell

    static bool plain(const QStyleOptionViewItem& option);
    static void drawShapedText(QPainter* painter, const QStyleOptionViewItem& option, const QRect& textRect);
    // Draws the text from the glyph table; false when it must be shaped instead.
    bool drawPlacedText(QPainter* painter, const QStyleOptionViewItem& option, const QRect& textRect) const;

    bool m_pictures;
    DrawPath m_path;
    mutable std::unique_ptr<GlyphTable> m_glyphs;
    mutable QList<quint32> m_indexes;  // kept between cells: no allocation per cell
    mutable QList<QPointF> m_positions;
    mutable QList<int> m_x;
};

}  // namespace bb
