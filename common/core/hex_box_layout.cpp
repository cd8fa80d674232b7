#include "hex_box_layout.h"

#include <cstdio>

namespace bb {

std::string HexBoxLayout::rowLabel(int r)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%02X - %02X :", 16 * r, 16 * r + 15);
    return buf;
}

std::string HexBoxLayout::cellText(std::uint8_t b, HexBoxMode mode)
{
    char buf[8];
    switch (mode) {
    case HexBoxMode::Hex:
        std::snprintf(buf, sizeof buf, "%02X", b);
        return buf;
    case HexBoxMode::Decimal:
        std::snprintf(buf, sizeof buf, "%3.3d", b);
        return buf;
    case HexBoxMode::Ascii:
        if (b >= 0x20 && b <= 0x7F)
            return std::string(1, static_cast<char>(b));
        std::snprintf(buf, sizeof buf, "%2.2x", b);
        return buf;
    }
    return {};
}

bool HexBoxLayout::rowLabelled(int r, std::size_t count) const
{
    const std::size_t first = static_cast<std::size_t>(16 * r);
    return m_variant.labelOneRowFurther ? first <= count + 1 : first <= count;
}

std::vector<HexBoxStep> HexBoxLayout::paintSteps(const std::uint8_t* data, std::size_t count, HexBoxMode mode,
                                                 int visibleHeight, std::size_t labelCount) const
{
    if (labelCount == std::string::npos)
        labelCount = count;
    std::vector<HexBoxStep> steps;
    for (int r = 0; r < m_variant.rows; ++r) {
        if (rowY(r) >= visibleHeight)
            break;
        // A label left from a longer block would name bytes that are not there.
        const HexBoxRect labelColumn{0, rowY(r), kCellX, rowY(r) + kRowHeight};
        const int rowSlot = r * (kBytesPerRow + 1);
        if (rowLabelled(r, labelCount))
            steps.push_back({HexBoxStep::Label, kLabelX, rowY(r), labelColumn, rowLabel(r), rowSlot});
        else
            steps.push_back({HexBoxStep::EraseLabel, 0, rowY(r), labelColumn, {}, rowSlot});
        for (int j = 0; j < kBytesPerRow; ++j) {
            const std::size_t o = static_cast<std::size_t>(16 * r + j);
            const HexBoxRect rect = cellRect(r, j);
            if (o >= count) {
                if (m_variant.eraseEmptyCells)
                    steps.push_back({HexBoxStep::EraseCell, rect.left, rect.top, rect, {}, rowSlot + 1 + j});
                continue;
            }
            const std::uint8_t b = data[o];
            const bool printable = b >= 0x20 && b <= 0x7F;
            const auto kind = (mode == HexBoxMode::Ascii && printable) ? HexBoxStep::ClearAndText : HexBoxStep::CellText;
            steps.push_back({kind, rect.left, rect.top, rect, cellText(b, mode), rowSlot + 1 + j});
        }
    }
    return steps;
}

}  // namespace bb
