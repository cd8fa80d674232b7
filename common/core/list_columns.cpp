#include "common/core/list_columns.h"

#include <algorithm>

namespace bb {

std::array<int, 4> TelegramColumnWidths(int listWidth, int timeWidth, const ListColumnSplit& split)
{
    const int parts = std::max(1, split.parts);
    const int w = (listWidth - timeWidth) / parts;
    const int trim = split.trimmed ? 1 : 0;
    const int length = w - trim;
    const int hex = 2 * w - trim;
    const int ascii = listWidth - timeWidth - length - hex - 4 * trim;
    return {timeWidth, length, hex, ascii};
}

}  // namespace bb
