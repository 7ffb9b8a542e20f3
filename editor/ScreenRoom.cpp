#include "editor/ScreenRoom.h"

#include "editor/webview/X11Support.h"

// X11's own headers come only into this file.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// The root window's _NET_WORKAREA for the current desktop, in the X server's
// pixels; empty when the window manager publishes none.
juce::Rectangle<int> netWorkArea (::Display* display)
{
    auto* x = juce::X11Symbols::getInstance();
    const auto root = x->xDefaultRootWindow (display);
    const auto workAreaAtom = x->xInternAtom (display, "_NET_WORKAREA", True);
    if (workAreaAtom == None)
        return {};

    auto readCardinals = [&] (Atom property, long count, std::vector<long>& out) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        out.clear();
        if (x->xGetWindowProperty (display, root, property, 0, count, False, XA_CARDINAL, &type, &format, &items,
                                   &after, &data)
                == Success
            && data != nullptr && format == 32)
        {
            const auto* values = reinterpret_cast<const long*> (data);
            out.assign (values, values + items);
        }
        if (data != nullptr)
            x->xFree (data);
    };

    long desktop = 0;
    std::vector<long> values;
    if (const auto currentAtom = x->xInternAtom (display, "_NET_CURRENT_DESKTOP", True); currentAtom != None)
    {
        readCardinals (currentAtom, 1, values);
        if (values.size() == 1 && values[0] >= 0 && values[0] < 64)
            desktop = values[0];
    }

    readCardinals (workAreaAtom, 4 * (desktop + 1), values);
    if (values.size() < (size_t) (4 * (desktop + 1)))
        return {};
    const auto* area = values.data() + 4 * desktop;
    return { (int) area[0], (int) area[1], (int) area[2], (int) area[3] };
}

// JUCE's area of the display at a point (logical pixels), within the work
// area the window manager publishes.
juce::Rectangle<int> workAreaAt (juce::Point<int> logicalPoint, ::Display* display)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* found = displays.getDisplayForPoint (logicalPoint);
    if (found == nullptr)
        found = displays.getPrimaryDisplay();
    if (found == nullptr)
        return {};

    auto area = found->userArea;
    if (display != nullptr)
        if (const auto published = netWorkArea (display); ! published.isEmpty())
            if (const auto within = area.getIntersection (displays.physicalToLogical (published)); ! within.isEmpty())
                area = within;
    return area;
}

::Display* xDisplay()
{
    if (! hasXDisplay())
        return nullptr;
    return juce::XWindowSystem::getInstance()->getDisplay();
}

windowFit::Size sizeOf (juce::Rectangle<int> r)
{
    return { r.getWidth(), r.getHeight() };
}
} // namespace

windowFit::Size estimatedScreenRoom()
{
    // Without a display nothing is shown: any size will do.
    auto* display = xDisplay();
    if (display == nullptr)
        return windowFit::largest;

    const auto mouse = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt();
    return windowFit::roomIn (sizeOf (workAreaAt (mouse, display)), windowFit::assumedFrame);
}

std::optional<windowFit::Size> measuredScreenRoom (const juce::Component& editor)
{
    auto* peer = editor.getPeer();
    auto* display = xDisplay();
    if (peer == nullptr || display == nullptr)
        return std::nullopt;

    auto* x = juce::X11Symbols::getInstance();
    const auto root = x->xDefaultRootWindow (display);
    auto window = (::Window) peer->getNativeHandle();
    juce::Rectangle<int> frame;

    // The outermost window below the root: the window manager's frame, or the
    // host's window when nothing frames it.
    withXErrorsIgnored ([&] {
        for (int depth = 0; depth < 32 && window != 0; ++depth)
        {
            ::Window rootOfTree = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            if (x->xQueryTree (display, window, &rootOfTree, &parent, &children, &count) == 0)
                return;
            if (children != nullptr)
                x->xFree (children);
            if (parent == root || parent == 0)
                break;
            window = parent;
        }

        ::Window rootOfWindow = 0;
        int left = 0, top = 0;
        unsigned int width = 0, height = 0, border = 0, depthBits = 0;
        if (x->xGetGeometry (display, window, &rootOfWindow, &left, &top, &width, &height, &border, &depthBits) != 0)
            frame = { left, top, (int) (width + 2 * border), (int) (height + 2 * border) };
    });

    if (frame.isEmpty())
        return std::nullopt;

    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto logicalFrame = displays.physicalToLogical (frame);
    const windowFit::Size around { logicalFrame.getWidth() - editor.getWidth(), logicalFrame.getHeight() - editor.getHeight() };
    return windowFit::roomIn (sizeOf (workAreaAt (logicalFrame.getCentre(), display)), around);
}
