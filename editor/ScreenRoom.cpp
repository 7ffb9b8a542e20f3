#include "editor/ScreenRoom.h"

#include "editor/bridge/X11Ancestry.h"
#include "editor/webview/X11Support.h"

// X11's own headers come only into this file.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>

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

// The windows that hold an editor's window on the screen.
struct Holder
{
    ::Window frame = 0;             // the outermost below the root: the window manager's frame
    ::Window client = 0;            // the top-level window the frame holds (the frame itself without one)
    juce::Rectangle<int> frameBox;  // in the X server's pixels
    juce::Point<int> clientAt;      // the client's top-left on the root
    juce::Rectangle<int> clientBox; // the client's size, at clientAt
};

// Asks the X server with errors ignored: any of these windows may be gone.
std::optional<Holder> findHolder (::Display* display, ::Window window)
{
    auto* x = juce::X11Symbols::getInstance();
    const auto root = x->xDefaultRootWindow (display);
    std::optional<Holder> found;

    withXErrorsIgnored ([&] {
        Holder holder;
        for (int depth = 0; depth < 32 && window != 0; ++depth)
        {
            if (holder.client == 0 && hasWindowManagerState (display, window))
                holder.client = window;
            unsigned long rootOfTree = 0;
            const auto parent = parentWindowOf (display, window, rootOfTree);
            if (parent == 0 && rootOfTree == 0)
                return;
            if (parent == root || parent == 0)
                break;
            window = parent;
        }
        holder.frame = window;
        if (holder.client == 0)
            holder.client = window;

        auto boxOf = [&] (::Window w, juce::Rectangle<int>& box) {
            ::Window rootOfWindow = 0;
            int left = 0, top = 0;
            unsigned int width = 0, height = 0, border = 0, depthBits = 0;
            if (x->xGetGeometry (display, w, &rootOfWindow, &left, &top, &width, &height, &border, &depthBits) == 0)
                return false;
            box = { left, top, (int) (width + 2 * border), (int) (height + 2 * border) };
            return true;
        };
        ::Window child = 0;
        int clientX = 0, clientY = 0;
        if (! boxOf (holder.frame, holder.frameBox) || ! boxOf (holder.client, holder.clientBox)
            || x->xTranslateCoordinates (display, holder.client, root, 0, 0, &clientX, &clientY, &child) == 0)
            return;
        holder.clientAt = { clientX, clientY };
        found = holder;
    });

    if (found.has_value() && found->frameBox.isEmpty())
        return std::nullopt;
    return found;
}

std::optional<Holder> holderOf (const juce::Component& editor, ::Display* display)
{
    auto* peer = editor.getPeer();
    if (peer == nullptr || display == nullptr)
        return std::nullopt;
    return findHolder (display, (::Window) peer->getNativeHandle());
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
    auto* display = xDisplay();
    const auto holder = holderOf (editor, display);
    if (! holder.has_value())
        return std::nullopt;

    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto frame = displays.physicalToLogical (holder->frameBox);
    const windowFit::Size around { frame.getWidth() - editor.getWidth(), frame.getHeight() - editor.getHeight() };
    return windowFit::roomIn (sizeOf (workAreaAt (frame.getCentre(), display)), around);
}

bool moveIntoWorkArea (const juce::Component& editor, std::optional<ScreenPoint>& asked,
                       std::optional<windowFit::Size> windowSize)
{
    auto* display = xDisplay();
    const auto holder = holderOf (editor, display);
    if (! holder.has_value())
        return false;

    // Only a window that holds the editor alone: never a host's main window
    // with the editor docked in it.
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto scale = (double) holder->frameBox.getWidth()
                       / juce::jmax (1, displays.physicalToLogical (holder->frameBox).getWidth());
    // The frame adds the same around the window at any size.
    auto frame = holder->frameBox;
    if (windowSize.has_value())
        frame.setSize (juce::roundToInt (windowSize->width * scale) + frame.getWidth() - holder->clientBox.getWidth(),
                       juce::roundToInt (windowSize->height * scale) + frame.getHeight() - holder->clientBox.getHeight());
    if (holder->clientBox.getWidth() - editor.getWidth() * scale > windowFit::assumedFrame.width * 4
        || holder->clientBox.getHeight() - editor.getHeight() * scale > windowFit::assumedFrame.height * 2)
        return false;

    const auto area = displays.logicalToPhysical (workAreaAt (displays.physicalToLogical (frame).getCentre(), display));
    if (area.isEmpty() || frame.getWidth() > area.getWidth() || frame.getHeight() > area.getHeight())
        return false;

    const auto inside = frame.constrainedWithin (area);
    const auto shift = inside.getPosition() - frame.getPosition();
    if (shift.isOrigin())
        return false;

    // Window managers take a client's requested position as the client's or
    // as the frame's: the first request moves the client by the shift, and
    // a later one moves the position asked for before by what is still left.
    const auto from = asked.has_value() ? juce::Point<int> (asked->x, asked->y) : holder->clientAt;
    const auto target = from + shift;
    asked = ScreenPoint { target.x, target.y };
    // JUCE's table of X functions has no plain move; the library it loaded
    // has. A move that also gives the size makes some window managers (twm)
    // drop the title bar.
    using Move = int (*) (::Display*, ::Window, int, int);
    static void* library = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    static auto move = library != nullptr ? (Move)::dlsym (library, "XMoveWindow") : nullptr;
    if (move == nullptr)
        return false;

    withXErrorsIgnored ([&] { move (display, holder->client, target.x, target.y); });
    return true;
}
