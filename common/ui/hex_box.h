// The data view: one byte block painted 16 bytes a row in hex, decimal or as
// characters, and the three radio buttons that choose the mode.
//
// HexBox draws onto a canvas that keeps its pixels between paints, the way a
// paint box canvas does: cells past the block are erased explicitly (or, in the
// variant that does not erase, keep what was there), and a mode switch fills the
// whole canvas with the brush first. The geometry comes from HexBoxLayout.
#pragma once

#include "common/core/hex_box_layout.h"

#include <QByteArray>
#include <QImage>
#include <QStringList>
#include <QWidget>

class QRadioButton;

namespace bb {

class HexBox : public QWidget {
    Q_OBJECT
public:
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
    const QImage& canvas() const { return m_canvas; }
    QSize sizeHint() const override { return {480, 420}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fillCanvas();
    void paintBlock();

    HexBoxLayout m_layout;
    HexBoxMode m_mode = HexBoxMode::Hex;
    QByteArray m_block;
    QImage m_canvas;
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
