#include "x_client_windows.h"

#include <X11/Xlib.h>

int clientWindows(const char* display, bool askToClose)
{
    Display* dpy = XOpenDisplay(display);
    if (!dpy)
        return -1;
    const Atom protocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    int asked = 0;
    if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(dpy, children[i], &attributes) || attributes.map_state != IsViewable)
                continue;
            Atom* list = nullptr;
            int n = 0;
            bool takesDelete = false;
            if (XGetWMProtocols(dpy, children[i], &list, &n)) {
                for (int k = 0; k < n; ++k)
                    takesDelete = takesDelete || list[k] == deleteWindow;
                XFree(list);
            }
            if (!takesDelete)
                continue;
            ++asked;
            if (!askToClose)
                continue;
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = children[i];
            event.xclient.message_type = protocols;
            event.xclient.format = 32;
            event.xclient.data.l[0] = long(deleteWindow);
            event.xclient.data.l[1] = CurrentTime;
            XSendEvent(dpy, children[i], False, NoEventMask, &event);
        }
        if (children)
            XFree(children);
    }
    XCloseDisplay(dpy);
    return asked;
}

