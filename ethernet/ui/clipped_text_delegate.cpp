#include "ethernet/ui/clipped_text_delegate.h"

#include <QFontMetrics>

namespace vanmir {

void ClippedTextDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // No character of the font is narrower than this bound, so the cut text still
    // overflows the cell whenever the whole text would, and the ellipsis stays.
    const int narrowest = std::max(1, option->fontMetrics.horizontalAdvance(QLatin1Char('.')) / 2);
    const qsizetype fits = option->rect.width() / narrowest + 4;
    if (option->text.size() > fits)
        option->text.truncate(fits);
}

}  // namespace vanmir
