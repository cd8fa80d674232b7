#include "profinet/ui/window_places.h"

#include <algorithm>

namespace holvast {

QPoint StateWindowPlace(const QRect& state, const QRect& mainFrame, const QRect& statusBar, const QRect& screen)
{
    if (!state.intersects(statusBar))
        return state.topLeft();
    const QSize size = state.size();
    // Beside the main window, its top at the status bar's height at the most, so it
    // stays next to what it narrates.
    const int besideY = std::max(screen.top(), std::min(state.top(), mainFrame.bottom() - size.height() + 1));
    const QPoint candidates[] = {
        {state.left(), mainFrame.bottom() + 1},
        {mainFrame.right() + 1, besideY},
        {mainFrame.left() - size.width(), besideY},
    };
    for (const QPoint& p : candidates)
        if (screen.contains(QRect(p, size)))
            return p;
    return {state.left(), std::max(screen.top(), statusBar.top() - size.height())};
}

}  // namespace holvast
