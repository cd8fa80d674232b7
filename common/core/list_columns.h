// The column widths of a telegram list, set from the list's width: the time column
// as wide as the text of a time stamp with room to spare, and the rest of the width
// split in parts - length one part, hex two parts, ASCII what is left.
#pragma once

#include <array>

namespace bb {

struct ListColumnSplit {
    int parts = 10;        // the rest of the width is cut into this many parts
    bool trimmed = true;   // length and hex one pixel less, ASCII four less
};

// `listWidth` the width the columns share, `timeWidth` the time column's width.
std::array<int, 4> TelegramColumnWidths(int listWidth, int timeWidth, const ListColumnSplit& split);

// The sample whose text width the time column takes.
inline constexpr const char* kTimeColumnSample = "-99:99.99,999-";

}  // namespace bb
