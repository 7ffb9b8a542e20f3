/*
 * Keeps one top-level X window where JUCE asks it to be under a manager that frames it, by
 * replacing the move-and-resize entry in JUCE's X function table. cornersOf climbs the window tree
 * to the ancestor just below the root, then finds both the window's own corner and the point a
 * move must name to leave it there. That point is the own corner when the window has no frame.
 * Otherwise it is the own corner less the reported left and top extents, or failing that the
 * outermost frame's corner. moveResizeKeepingFrame shifts each request for the kept window by the
 * difference between the two points, keepWindowInPlace switches it in or out, and placementOf
 * hands the placement point to the window.
 */
#include "processor/standalone/WindowFrame.h"

// X11's own headers come only into this file.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace
{
struct Corners
{
    int windowX, windowY;       // the window's own corner
    int placementX, placementY; // the point a move names to leave it there
};

::Display* juceDisplay()
{
    // Without creating anything: this gives null before JUCE has set up its X window system, so no
    // display is opened here.
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
}

// The extents a manager reports for its frame: left, right, top, bottom.
std::optional<std::array<long, 4>> frameExtents (::Display* display, ::Window window)
{
    auto* x = juce::X11Symbols::getInstance();
    // Passing True returns None unless the atom already exists, which is the case when no manager
    // reports frame extents; callers then fall back to the frame's corner.
    const auto atom = x->xInternAtom (display, "_NET_FRAME_EXTENTS", True);
    if (atom == None)
        return std::nullopt;

    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<std::array<long, 4>> extents;
    // Xlib returns format-32 items as an array of long, hence the cast below; a wrong type, format
    // or count leaves the result empty.
    if (x->xGetWindowProperty (display, window, atom, 0, 4, False, XA_CARDINAL, &type, &format, &items, &after, &data) == Success
        && type == XA_CARDINAL && format == 32 && items == 4 && data != nullptr)
    {
        const auto* values = reinterpret_cast<const long*> (data);
        extents = std::array<long, 4> { values[0], values[1], values[2], values[3] };
    }
    // Freed whenever Xlib handed data back, even data of the wrong shape.
    if (data != nullptr)
        x->xFree (data);
    return extents;
}

std::optional<Corners> cornersOf (::Display* display, ::Window window)
{
    auto* x = juce::X11Symbols::getInstance();
    ::Window outermost = window, root = 0;
    // Stops when the parent is the root (or 0), so outermost is the top-level ancestor, or the
    // window itself when it was never reparented.
    for (;;)
    {
        ::Window parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (x->xQueryTree (display, outermost, &root, &parent, &children, &count) == 0)
            return std::nullopt;
        if (children != nullptr)
            x->xFree (children);
        if (parent == 0 || parent == root)
            break;
        outermost = parent;
    }

    Corners c {};
    ::Window child = 0;
    // The window's origin in root coordinates.
    if (x->xTranslateCoordinates (display, window, root, 0, 0, &c.windowX, &c.windowY, &child) == 0)
        return std::nullopt;

    // Never reparented, so no frame: a move already names the window's own corner.
    if (outermost == window)
    {
        c.placementX = c.windowX;
        c.placementY = c.windowY;
    }
    else if (const auto extents = frameExtents (display, window))
    {
        // Example: own corner (105, 130), extents left 5 and top 25, so a move must name (100,
        // 105).
        c.placementX = c.windowX - (int) (*extents)[0];
        c.placementY = c.windowY - (int) (*extents)[2];
    }
    else if (x->xTranslateCoordinates (display, outermost, root, 0, 0, &c.placementX, &c.placementY, &child) == 0)
    {
        return std::nullopt;
    }
    return c;
}

::Window keptWindow = 0;
juce::X11Symbols::XMoveResizeWindow juceMoveResize = nullptr;

void moveResizeKeepingFrame (::Display* display, ::Window window, int x, int y, unsigned int width, unsigned int height)
{
    if (window == keptWindow)
    {
        // When the corners cannot be read, the request goes on unchanged.
        if (const auto c = cornersOf (display, window))
        {
            // With own corner (105, 130) and placement (100, 105), a request for (105, 130) is
            // sent as (100, 105) and the window stays put.
            x -= c->windowX - c->placementX;
            y -= c->windowY - c->placementY;
        }
    }
    juceMoveResize (display, window, x, y, width, height);
}
} // namespace

std::optional<std::pair<int, int>> placementOf (unsigned long window)
{
    auto* display = juceDisplay();
    if (display == nullptr || window == 0)
        return std::nullopt;
    const auto c = cornersOf (display, (::Window) window);
    if (! c.has_value())
        return std::nullopt;
    return std::make_pair (c->placementX, c->placementY);
}

void keepWindowInPlace (unsigned long window)
{
    // JUCE's table of X functions is one per process; its entry for moves
    // and resizes goes through the one above while a window is kept.
    auto* symbols = juce::X11Symbols::getInstance();
    // Saved once only, so keeping a second window never stores this file's replacement as the
    // original.
    if (juceMoveResize == nullptr)
        juceMoveResize = symbols->xMoveResizeWindow;
    keptWindow = (::Window) window;
    if (window != 0)
        symbols->xMoveResizeWindow = moveResizeKeepingFrame;
    else
        symbols->xMoveResizeWindow = juceMoveResize;
}
