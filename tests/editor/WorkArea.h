#pragma once

// A window manager's _NET_WORKAREA on the test's X server for as long as this
// lives, as a desktop with panels publishes it (the test's twm publishes
// none), and the outermost window around a window, as the user sees it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>

class PublishedWorkArea
{
public:
    PublishedWorkArea (long x, long y, long width, long height) : display (XOpenDisplay (std::getenv ("DISPLAY")))
    {
        if (display == nullptr)
            return;
        const long area[4] = { x, y, width, height };
        XChangeProperty (display, DefaultRootWindow (display), XInternAtom (display, "_NET_WORKAREA", False),
                         XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*> (area), 4);
        XSync (display, False);
    }

    ~PublishedWorkArea()
    {
        if (display == nullptr)
            return;
        XDeleteProperty (display, DefaultRootWindow (display), XInternAtom (display, "_NET_WORKAREA", False));
        XCloseDisplay (display);
    }

    PublishedWorkArea (const PublishedWorkArea&) = delete;
    PublishedWorkArea& operator= (const PublishedWorkArea&) = delete;

private:
    Display* display = nullptr;
};

// The window manager's frame (or the top-level window) holding a window:
// its position and size on the screen. Zero when the window is gone.
struct ScreenBox
{
    int x = 0, y = 0, width = 0, height = 0;
};

inline ScreenBox outermostBoxOf (Display* display, Window window)
{
    const Window root = DefaultRootWindow (display);
    for (int depth = 0; depth < 32; ++depth)
    {
        Window rootOfTree = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (display, window, &rootOfTree, &parent, &children, &count) == 0)
            return {};
        if (children != nullptr)
            XFree (children);
        if (parent == root || parent == 0)
            break;
        window = parent;
    }
    Window rootOfWindow = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    if (XGetGeometry (display, window, &rootOfWindow, &x, &y, &width, &height, &border, &depth) == 0)
        return {};
    return { x, y, (int) (width + 2 * border), (int) (height + 2 * border) };
}
