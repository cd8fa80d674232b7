// Layout and text of the data view: one byte block painted 16 bytes a row, in
// hex, decimal or as characters. The widget only executes the drawing steps this
// class hands out, so the geometry and the per-tool rules are tested without one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bb {

enum class HexBoxMode { Hex, Decimal, Ascii };

struct HexBoxVariant {
    int rows = 64;
    // Tolvik labels a row while 16r <= c + 1 and leaves cells at or beyond c as they are.
    bool labelOneRowFurther = false;
    bool eraseEmptyCells = true;
};

struct HexBoxRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const HexBoxRect&) const = default;
};

// One drawing step, in canvas pixels.
struct HexBoxStep {
    enum Kind {
        Label,        // draw text at (x, y)
        EraseLabel,   // clear the label column of a row that has no label this time
        EraseCell,    // draw rect with the button-face pen and the current brush
        CellText,     // draw text at (x, y)
        ClearAndText  // ASCII printable: erase rect with a brush-coloured pen, then text
    };
    Kind kind;
    int x = 0, y = 0;
    HexBoxRect rect;  // a label's: the label column of its row
    std::string text;
    int slot = 0;     // what the step paints: a row's label, then its 16 cells, row by row
};

class HexBoxLayout {
public:
    static constexpr int kBytesPerRow = 16;
    static constexpr int kLabelX = 5;
    static constexpr int kFirstY = 20;
    static constexpr int kRowHeight = 20;
    static constexpr int kCellX = 75;
    static constexpr int kCellWidth = 25;

    explicit HexBoxLayout(HexBoxVariant variant = {}) : m_variant(variant) {}

    const HexBoxVariant& variant() const { return m_variant; }

    static int rowY(int r) { return kFirstY + kRowHeight * r; }
    static int cellX(int j) { return kCellX + kCellWidth * j; }
    static HexBoxRect cellRect(int r, int j) { return {cellX(j), rowY(r), cellX(j) + kCellWidth, rowY(r) + kRowHeight}; }

    // "00 - 0F :", "100 - 10F :".
    static std::string rowLabel(int r);
    static std::string cellText(std::uint8_t b, HexBoxMode mode);
    bool rowLabelled(int r, std::size_t count) const;

    // Every step of one paint of `count` valid bytes of `data`, rows past
    // visibleHeight left out (they would be clipped anyway). The rows are labelled
    // for `labelCount` bytes (npos: for `count`): a box that keeps old cells paints
    // the cells of several blocks at once, the labels of the last.
    std::vector<HexBoxStep> paintSteps(const std::uint8_t* data, std::size_t count, HexBoxMode mode,
                                       int visibleHeight, std::size_t labelCount = std::string::npos) const;

private:
    HexBoxVariant m_variant;
};

}  // namespace bb
