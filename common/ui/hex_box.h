// The data view: one byte block painted 16 bytes a row in hex, decimal or as
// characters, and the three radio buttons that choose the mode.
//
// HexBox draws onto a canvas that keeps its pixels between paints, the way a
// paint box canvas does: cells past the block are erased explicitly (or, in the
// variant that does not erase, keep what was there), and a mode switch fills the
// whole canvas with the brush first. The geometry comes from HexBoxLayout.
//
// Under a flood the window hands over a block per telegram; the box paints when the
// screen is next painted (or the canvas is looked at), at most once per frame
// (kFrameMs). A box that erases its empty cells paints only the block shown last:
// each of its paints covers every visible label and cell, so what it shows never
// depends on the blocks before. The box that keeps old cells paints, at once, each
// cell as the last block that reached it left it, and the labels of the last block:
// what painting every block in turn would show, since a cell or label paint covers
// whatever was there. Each text is shaped once: a cell or label text is kept as a
// small image, drawn opaque on the brush, and copied where it goes. A paint leaves
// out the labels and cells whose step is the one that painted them last (the same
// text in the same mode, or the same erasing): drawing it again would change no
// pixel, as long as no text drawn spills over its own cell.
#pragma once

#include "common/core/hex_box_layout.h"

#include <QByteArray>
#include <QColor>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QStringList>
#include <QWidget>

#include <string>
#include <vector>

class QRadioButton;
class QTimer;

namespace bb {

class HexBox : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFrameMs = 16;

    explicit HexBox(QWidget* parent = nullptr);

    void setVariant(const HexBoxVariant& variant);
    const HexBoxLayout& layout() const { return m_layout; }

    HexBoxMode mode() const { return m_mode; }
    // Fills the whole box with the brush, then paints in the new mode.
    void setMode(HexBoxMode mode);

    // Takes a new block (the window's buffer and count of valid bytes) and paints it.
    void showBlock(const QByteArray& block);
    const QByteArray& block() const { return m_block; }

    // What is on screen, for tests and screenshots.
    const QImage& canvas() const;
    QSize sizeHint() const override { return {480, 420}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct TextImage {
        QImage image;
        QPoint offset;  // of the image's top left from the text's position
    };

    void fillCanvas();
    // Paints the block now, or at the next paint where that shows the same.
    void requestPaint();
    void paintPending() const;
    void paintBlock();
    const TextImage& textImage(const std::string& text, const QColor& brush, const QColor& pen);

    HexBoxLayout m_layout;
    HexBoxMode m_mode = HexBoxMode::Hex;
    QByteArray m_block;
    // Keeping old cells: the bytes to paint, each from the last block that reached
    // its cell since the last paint (null: m_block).
    QByteArray m_cells;
    QImage m_canvas;
    bool m_paintPending = false;
    QElapsedTimer m_sincePaint;
    QTimer* m_frameTimer;
    // Cell texts (up to four characters) by their characters packed in a number;
    // the row labels by their text.
    QHash<quint32, TextImage> m_cellTexts;
    QHash<QString, TextImage> m_texts;
    // By step slot: what the canvas shows there, as the step that painted it
    // (0: not known, paint it).
    std::vector<quint64> m_shown;
    QColor m_textsBrush;
    QColor m_textsPen;
};

// The "Data" tab content: the box filling the area and the mode buttons below it.
class DataViewPanel : public QWidget {
    Q_OBJECT
public:
    explicit DataViewPanel(const HexBoxVariant& variant = {},
                           const QStringList& captions = {"hex", "dez", "ASCII"}, QWidget* parent = nullptr);

    HexBox* hexBox() const { return m_box; }
    QRadioButton* rbHex() const { return m_hex; }
    QRadioButton* rbDez() const { return m_dez; }
    QRadioButton* rbASCII() const { return m_ascii; }
    void showBlock(const QByteArray& block) { m_box->showBlock(block); }

private:
    void rbHexClick();

    HexBox* m_box;
    QRadioButton* m_hex;
    QRadioButton* m_dez;
    QRadioButton* m_ascii;
};

}  // namespace bb
