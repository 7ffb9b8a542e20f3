#include "X11KeyForwarder.h"

#include "X11Ancestry.h"
#include "editor/webview/X11Support.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace
{
// The host's top-level client window above the editor: the first ancestor a
// window manager marked with WM_STATE, else the one just below the root.
// An editor that is itself a top-level window (the standalone program, or a
// window the manager framed) has no host window.
Window hostWindowAbove (Display* d, Window editor)
{
    unsigned long root = 0;
    Window w = parentWindowOf (d, editor, root);
    if (w == 0 || w == root || hasWindowManagerState (d, editor))
        return 0;

    for (;;)
    {
        if (hasWindowManagerState (d, w))
            return w;
        Window up = parentWindowOf (d, w, root);
        if (up == 0 || up == root)
            return w;
        w = up;
    }
}
} // namespace

X11KeyForwarder::~X11KeyForwarder()
{
    if (display != nullptr)
    {
        removeOwnXConnection (display);
        XCloseDisplay (static_cast<Display*> (display));
    }
}

bool X11KeyForwarder::forward (uintptr_t editorWindow, const HostKeyReport& key)
{
    const auto keysym = keysymForVirtualKey (key.vk, key.right);
    if (editorWindow == 0 || keysym == 0)
        return false;

    if (display == nullptr)
    {
        display = XOpenDisplay (nullptr);
        addOwnXConnection (display);
    }
    auto* d = static_cast<Display*> (display);
    if (d == nullptr)
        return false;

    const Window target = hostWindowAbove (d, (Window) editorWindow);
    const KeyCode code = XKeysymToKeycode (d, (KeySym) keysym);
    if (target == 0 || code == 0)
        return false;

    XKeyEvent event {};
    event.type = key.up ? KeyRelease : KeyPress;
    event.display = d;
    event.window = target;
    event.root = DefaultRootWindow (d);
    event.subwindow = None;
    event.time = CurrentTime;
    event.same_screen = True;
    event.keycode = code;
    // The host reads its shortcuts (Ctrl+S) from the modifier state.
    event.state = (key.alt ? Mod1Mask : 0u) | (key.ctrl ? ControlMask : 0u) | (key.shift ? ShiftMask : 0u)
                  | (key.meta ? Mod4Mask : 0u);

    const long mask = key.up ? KeyReleaseMask : KeyPressMask;
    const bool sent = XSendEvent (d, target, True, mask, reinterpret_cast<XEvent*> (&event)) != 0;
    XFlush (d);
    return sent;
}
