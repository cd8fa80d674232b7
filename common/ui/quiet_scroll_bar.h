// A scroll bar that repaints only when what it shows changes: its handle's place and
// length, or whether it sits at an end. A plain QScrollBar repaints for every range,
// value or step set, and a telegram list sets its range for every row that comes in;
// once the list is long, most of those sets leave the handle on the same pixels, and
// the styles that paint a scroll bar with gradients (Fusion among them) hand each such
// paint to the GUI thread pool, waking its threads for nothing.
#pragma once

#include <QRect>
#include <QScrollBar>

namespace bb {

class QuietScrollBar : public QScrollBar {
public:
    explicit QuietScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Shown {
        QRect handle;
        bool atMinimum = false;
        bool atMaximum = false;
        bool operator==(const Shown&) const = default;
    };
    Shown shown() const;

    Shown m_painted;
    bool m_paintedOnce = false;
    bool m_checkQueued = false;
};

}  // namespace bb
