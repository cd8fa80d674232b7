#include "tool_font.h"

#include <QApplication>
#include <QFont>

namespace bb {

void applyToolFont(QApplication& app)
{
    QFont f = app.font();
    f.setStyleHint(QFont::SansSerif);
    f.setPointSize(8);
    app.setFont(f);
}

}  // namespace bb
