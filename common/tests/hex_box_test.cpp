#include "common/ui/hex_box.h"

#include <QCoreApplication>
#include <QPainter>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

// Renders `text` the way HexBox draws a cell, on a fresh cell-sized image.
QImage cellImage(const QWidget& w, const QString& text)
{
    QImage img(25, 20, QImage::Format_RGB32);
    img.fill(w.palette().color(QPalette::Window));
    if (!text.isEmpty()) {
        QPainter p(&img);
        p.setFont(w.font());
        p.setPen(w.palette().color(QPalette::WindowText));
        p.drawText(QRect(0, 0, 1000, 20), Qt::AlignLeft | Qt::AlignTop, text);
    }
    return img;
}

QImage cellOf(const bb::HexBox& box, int r, int j)
{
    const auto rc = bb::HexBoxLayout::cellRect(r, j);
    return box.canvas().copy(rc.left, rc.top, 25, 20);
}

bool blank(const QImage& img, const QColor& bg)
{
    for (int y = 1; y < img.height() - 1; ++y)
        for (int x = 1; x < img.width() - 1; ++x)
            if (img.pixelColor(x, y) != bg)
                return false;
    return true;
}

class HexBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        panel.resize(520, 1400);
        panel.show();
        QCoreApplication::processEvents();
    }
    bb::HexBox& box() { return *panel.hexBox(); }
    QColor bg() { return box().palette().color(QPalette::Window); }
    bb::DataViewPanel panel;
};

TEST_F(HexBoxTest, CellsShowEachModeAsWritten)
{
    const QByteArray block("\x0D\x0A\x7F\x80\x07\xFF\x41", 7);
    box().showBlock(block);
    EXPECT_EQ(cellOf(box(), 0, 0), cellImage(box(), "0D"));
    EXPECT_EQ(cellOf(box(), 0, 5), cellImage(box(), "FF"));

    panel.rbDez()->click();
    EXPECT_EQ(box().mode(), bb::HexBoxMode::Decimal);
    EXPECT_EQ(cellOf(box(), 0, 4), cellImage(box(), "007"));
    EXPECT_EQ(cellOf(box(), 0, 5), cellImage(box(), "255"));

    panel.rbASCII()->click();
    EXPECT_EQ(cellOf(box(), 0, 0), cellImage(box(), "0d"));
    EXPECT_EQ(cellOf(box(), 0, 1), cellImage(box(), "0a"));
    EXPECT_EQ(cellOf(box(), 0, 2), cellImage(box(), QString(QChar(0x7F))));
    EXPECT_EQ(cellOf(box(), 0, 3), cellImage(box(), "80"));
    EXPECT_EQ(cellOf(box(), 0, 6), cellImage(box(), "A"));
}

TEST_F(HexBoxTest, EmptyAndPartialBlocksLabelAndErase)
{
    box().showBlock(QByteArray(40, 'x'));
    box().showBlock({});
    // c = 0: row 0 labelled, all cells erased, row 1 label not drawn on a fresh canvas.
    for (int j = 0; j < 16; ++j)
        EXPECT_TRUE(blank(cellOf(box(), 0, j), bg())) << j;
    EXPECT_TRUE(blank(cellOf(box(), 2, 7), bg()));
    const QImage label0 = box().canvas().copy(5, 20, 60, 20);
    EXPECT_FALSE(blank(label0, bg()));

    panel.rbHex()->click();  // a mode switch starts from a clean box
    box().showBlock(QByteArray(17, '\x11'));
    EXPECT_FALSE(blank(box().canvas().copy(5, 40, 60, 20), bg()));   // row 1 labelled
    EXPECT_TRUE(blank(box().canvas().copy(5, 60, 60, 20), bg()));    // row 2 not
    EXPECT_EQ(cellOf(box(), 1, 0), cellImage(box(), "11"));
    EXPECT_TRUE(blank(cellOf(box(), 1, 1), bg()));

    // A shorter block takes away the labels of rows it no longer reaches.
    box().showBlock(QByteArray(40, '\x11'));
    EXPECT_FALSE(blank(box().canvas().copy(5, 60, 60, 20), bg()));
    box().showBlock(QByteArray(3, '\x11'));
    EXPECT_TRUE(blank(box().canvas().copy(0, 60, 70, 20), bg()));
    EXPECT_TRUE(blank(box().canvas().copy(0, 40, 70, 20), bg()));
}

TEST_F(HexBoxTest, ModeSwitchLeavesNoTextOfFormerMode)
{
    box().showBlock(QByteArray(32, '\xAB'));
    panel.rbDez()->click();
    QImage afterSwitch = box().canvas();
    // The same block painted on a fresh box in decimal mode looks the same.
    bb::DataViewPanel fresh;
    fresh.resize(panel.size());
    fresh.show();
    QCoreApplication::processEvents();
    fresh.rbDez()->click();
    fresh.hexBox()->showBlock(QByteArray(32, '\xAB'));
    EXPECT_EQ(afterSwitch, fresh.hexBox()->canvas());
}

// Under a flood the box paints once for all the blocks shown since its last paint;
// what reaches the screen must be what painting every block in turn gives, in
// every mode, for the box that erases empty cells and for the one that keeps them.
TEST_F(HexBoxTest, BlocksShownBetweenPaintsEndAsPaintingEachInTurn)
{
    const QList<QByteArray> blocks{QByteArray(1024, 'A'), QByteArray(40, '\x7F'), QByteArray(300, '\0'),
                                   QByteArray("\x01\x0D\x80\xFF\x20", 5), QByteArray(17, 'q')};
    for (const bb::HexBoxVariant& variant : {bb::HexBoxVariant{}, bb::HexBoxVariant{17, true, false}}) {
        box().setVariant(variant);
        bb::DataViewPanel eager(variant);
        eager.resize(panel.size());
        eager.show();
        QCoreApplication::processEvents();
        for (QRadioButton* mode : {panel.rbHex(), panel.rbDez(), panel.rbASCII()}) {
            mode->click();
            eager.findChild<QRadioButton*>(mode->objectName())->click();
            for (const QByteArray& b : blocks) {
                box().showBlock(b);
                eager.hexBox()->showBlock(b);
                (void)eager.hexBox()->canvas();  // paints this block now
            }
            EXPECT_EQ(box().grab().toImage(), eager.hexBox()->grab().toImage())
                << mode->text().toStdString() << (variant.eraseEmptyCells ? ", erasing" : ", keeping old cells");
        }
    }
}

// A paint leaves out the cells and labels it would paint as they are; what the box
// then shows must be what a fresh box shows for the last block alone (the erasing
// box's picture does not depend on the blocks before), in every mode.
TEST_F(HexBoxTest, CellsLeftOutOfAPaintShowWhatAFreshBoxShows)
{
    QByteArray pattern(300, '\0');
    for (int i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<char>(i * 7);
    QByteArray changed = pattern;
    changed[5] = 'x';
    changed[200] = '\x7F';
    const QList<QByteArray> blocks{pattern, changed, pattern.left(33), pattern + QByteArray(100, 'z'), changed.left(1)};
    for (QRadioButton* mode : {panel.rbHex(), panel.rbDez(), panel.rbASCII()}) {
        mode->click();
        for (const QByteArray& b : blocks) {
            box().showBlock(b);
            (void)box().canvas();  // this block painted now, over the one before
            bb::DataViewPanel fresh;
            fresh.resize(panel.size());
            fresh.show();
            fresh.findChild<QRadioButton*>(mode->objectName())->click();
            fresh.hexBox()->showBlock(b);
            EXPECT_EQ(box().grab().toImage(), fresh.hexBox()->grab().toImage())
                << mode->text().toStdString() << ", " << b.size() << " bytes";
        }
    }
}

TEST_F(HexBoxTest, NonErasingVariantKeepsOldCells)
{
    box().setVariant({17, true, false});
    box().showBlock(QByteArray(20, '\x22'));
    box().showBlock(QByteArray(3, '\x33'));
    EXPECT_EQ(cellOf(box(), 0, 0), cellImage(box(), "33"));
    EXPECT_EQ(cellOf(box(), 0, 5), cellImage(box(), "22"));  // left as it was
    EXPECT_EQ(cellOf(box(), 1, 3), cellImage(box(), "22"));
    // Rows past the variant's 17 are never painted.
    box().showBlock(QByteArray(1024, '\x44'));
    EXPECT_TRUE(blank(cellOf(box(), 17, 0), bg()));
    EXPECT_EQ(cellOf(box(), 16, 15), cellImage(box(), "44"));
}

TEST(DataViewPanel, CaptionsAndDefaultMode)
{
    bb::DataViewPanel brisel({}, {"Hex", "Decimal", "ASCII"});
    EXPECT_EQ(brisel.rbDez()->text(), "Decimal");
    EXPECT_TRUE(brisel.rbHex()->isChecked());
    EXPECT_EQ(brisel.rbASCII()->objectName(), "rbASCII");
}

}  // namespace
