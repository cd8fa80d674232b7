// The view of the "Network" page: paints only the lines in sight, straight from
// NetworkLogModel, so taking a batch of lines costs the same with 10 lines on the
// page as with 100000 (a list view lays out every row again after each insert).
//
// It scrolls by lines and follows the newest line while it stands at the bottom.
// A click selects a line, shift-click or a drag a range, Ctrl+A all; Ctrl+C copies
// the selected lines as text.
#pragma once

#include <QAbstractScrollArea>

namespace brisel {

class NetworkLogModel;

class NetworkPageView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit NetworkPageView(NetworkLogModel* model, QWidget* parent = nullptr);

    int lineHeight() const;
    // The first line in sight, and how many fit.
    int firstVisibleLine() const;
    int visibleLines() const;
    bool following() const;

    // The selected lines as text, one per line.
    QString selectedText() const;
    void selectLines(int first, int last);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void linesChanged(int removedInFront);
    void updateRange(bool follow);
    int lineAt(int y) const;

    NetworkLogModel* m_model;
    int m_anchor = -1;  // selection: the line clicked first and the line reached
    int m_current = -1;
};

}  // namespace brisel
