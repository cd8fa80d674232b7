// Where Holvast's secondary windows go on the screen, as plain geometry: the state
// window must not open over the main window's status bar, whose length panel says
// whether Send is possible.
#pragma once

#include <QPoint>
#include <QRect>

namespace holvast {

// The top-left corner for the state window's frame (`state`, at its present place):
// that place, unless the frame covers the main window's status bar; then right below
// the main window's frame, or beside it (right, then left), or else with its bottom
// just above the status bar, whichever first lies within `screen`.
QPoint StateWindowPlace(const QRect& state, const QRect& mainFrame, const QRect& statusBar, const QRect& screen);

}  // namespace holvast
