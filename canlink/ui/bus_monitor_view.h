// The view of the bus monitor page ("Network"): paints only the lines in sight,
// straight from BusMonitorModel, so taking a batch of lines costs the same with 10
// lines on the page as with 100000 (a list view lays out every row again after each
// insert).
//
// It scrolls by lines and follows the newest line while it stands at the bottom.
// A click selects a line, shift-click or a drag a range, Ctrl+A all; Ctrl+C copies
// the selected lines as text. A page of wide lines scrolls sideways as well: its
// width is that of the widest line handed to it, measured once as it arrives; the
// sideways position stays where the reader left it while lines arrive.
#pragma once

#include <QAbstractScrollArea>

namespace canlink {

class BusMonitorModel;

class BusMonitorView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit BusMonitorView(BusMonitorModel* model, QWidget* parent = nullptr);

    // Lines wider than the page scroll sideways (off: they are cut at its edge).
    void setWideLines(bool on);

    int lineHeight() const;
    // The first line in sight, and how many fit.
    int firstVisibleLine() const;
    int visibleLines() const;
    bool following() const;

    // The selected lines as text, one per line.
    QString selectedText() const;
    void selectLines(int first, int last);
    void selectAll();
    // Every line on the page, one per line.
    QString toPlainText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void linesChanged(int removedInFront);
    void updateRange(bool follow);
    // The widest of the page's last `count` lines widens the page.
    void measureLast(int count);
    void updateWidth();
    int lineAt(int y) const;

    BusMonitorModel* m_model;
    bool m_wideLines = false;
    int m_width = 0;  // of the widest line so far (wide lines only)
    int m_anchor = -1;  // selection: the line clicked first and the line reached
    int m_current = -1;
};

}  // namespace canlink
