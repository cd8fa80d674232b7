#include "quiet_scroll_bar.h"

#include <QStyle>
#include <QStyleOptionSlider>

namespace bb {

QuietScrollBar::QuietScrollBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {}

QuietScrollBar::Shown QuietScrollBar::shown() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    Shown s;
    s.handle = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    s.atMinimum = value() == minimum();
    s.atMaximum = value() == maximum();
    return s;
}

void QuietScrollBar::sliderChange(SliderChange change)
{
    // A change of orientation or a dragged handle repaints as always. A new range,
    // value or step is looked at once the event that set it is done: a list sets its
    // range and then scrolls to the end, and only where the handle ends up counts.
    if (change == SliderOrientationChange || !m_paintedOnce || isSliderDown()) {
        QScrollBar::sliderChange(change);
        return;
    }
    if (m_checkQueued)
        return;
    m_checkQueued = true;
    QMetaObject::invokeMethod(this, [this] {
        m_checkQueued = false;
        if (shown() != m_painted)
            update();
    }, Qt::QueuedConnection);
}

void QuietScrollBar::paintEvent(QPaintEvent* event)
{
    m_painted = shown();
    m_paintedOnce = true;
    QScrollBar::paintEvent(event);
}

}  // namespace bb
