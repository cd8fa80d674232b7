// Draws list cells with only as much of their text as the cell can show. A
// received chunk of 1501 bytes makes a hex text of 4503 characters; laying all of
// it out on every repaint only to elide it costs milliseconds per row and keeps the
// event loop busy under a flood. The model's text stays whole (copy, tests, tips).
#pragma once

#include <QStyledItemDelegate>

namespace vanmir {

class ClippedTextDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

}  // namespace vanmir
