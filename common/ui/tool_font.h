// The tools' font: 8 point sans serif. The forms' pixel layouts (column widths,
// the data view's 25-pixel cells) are made for it.
#pragma once

class QApplication;

namespace bb {

void applyToolFont(QApplication& app);

}  // namespace bb
