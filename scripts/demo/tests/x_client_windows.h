// The client windows of an X display, seen and closed as a window manager would.
// Kept apart from the tests: Xlib's macros (None, Bool, Status) clash with C++ headers.
#pragma once

// The top-level windows on the display that take WM_DELETE_WINDOW; with `askToClose`
// each is asked to close, as a window manager's close button does. -1: no display.
int clientWindows(const char* display, bool askToClose);
