// Host key forwarding on a real X server: a host window holding an editor
// window receives the key as a sent KeyPress or KeyRelease.
#include "HangGuard.h"
#include "editor/bridge/X11KeyForwarder.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

namespace
{
// Opens the default display and builds a 400x300 top-level host window with an editor child at
// (10,10) inside it. Both windows are mapped and synced before the test runs. If no display opens,
// `display` stays null and `host` and `editor` stay 0, which the tests catch with `ASSERT_NE`.
struct HostWindows
{
    HostWindows()
    {
        display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return;
        const auto root = DefaultRootWindow (display);
        host = XCreateSimpleWindow (display, root, 0, 0, 400, 300, 0, 0, 0);
        // Only the host selects key events, so any key the forwarder sends to it is queued here
        // for `nextKey` to find.
        XSelectInput (display, host, KeyPressMask | KeyReleaseMask);
        editor = XCreateSimpleWindow (display, host, 10, 10, 200, 100, 0, 0, 0);
        XMapWindow (display, editor);
        XMapWindow (display, host);
        // The sync makes the server create and map both windows before the forwarder looks up the
        // editor's parent.
        XSync (display, False);
    }

    ~HostWindows()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    // The next key event the host window got.
    bool nextKey (XKeyEvent& key)
    {
        // `XCheckWindowEvent` never blocks, so the loop polls every 10 ms until `hangGuardMs`
        // passes. It returns false instead of hanging when no event arrives.
        const auto until = juce::Time::getMillisecondCounter() + juce::uint32 (hangGuardMs);
        while (juce::Time::getMillisecondCounter() < until)
        {
            XEvent event;
            if (XCheckWindowEvent (display, host, KeyPressMask | KeyReleaseMask, &event))
            {
                key = event.xkey;
                return true;
            }
            juce::Thread::sleep (10);
        }
        return false;
    }

    Display* display = nullptr;
    Window host = 0, editor = 0;
};

TEST (KeyForwardEndToEnd, HostWindowGetsPressAndRelease)
{
    HostWindows w;
    ASSERT_NE (w.display, nullptr);
    X11KeyForwarder keys;

    HostKeyReport space;
    space.vk = 32;
    ASSERT_TRUE (keys.forward (w.editor, space));
    XKeyEvent key {};
    ASSERT_TRUE (w.nextKey (key));
    EXPECT_EQ (key.type, KeyPress);
    // `send_event` is set only on events delivered through `XSendEvent`, so this proves the key
    // was synthesised rather than typed.
    EXPECT_TRUE (key.send_event);
    EXPECT_EQ (key.keycode, XKeysymToKeycode (w.display, ' '));
    EXPECT_EQ (key.state, 0u);

    // Copying `space` keeps `vk` 32, so the release carries only the Alt bit, `Mod1Mask`, in its
    // state.
    HostKeyReport altUp = space;
    altUp.up = true;
    altUp.alt = true;
    ASSERT_TRUE (keys.forward (w.editor, altUp));
    ASSERT_TRUE (w.nextKey (key));
    EXPECT_EQ (key.type, KeyRelease);
    EXPECT_EQ (key.state, (unsigned) Mod1Mask);

    // A host shortcut such as Ctrl+S arrives with its modifiers, not as a plain "s".
    struct ModifierCase
    {
        bool ctrl, shift, meta;
        unsigned state;
    };
    // Each case maps the report's flags to X modifier bits: ctrl to `ControlMask`, shift to
    // `ShiftMask`, meta to `Mod4Mask`, and ctrl with shift to both bits ORed.
    for (auto c : { ModifierCase { true, false, false, ControlMask }, ModifierCase { false, true, false, ShiftMask },
                    ModifierCase { false, false, true, Mod4Mask }, ModifierCase { true, true, false, ControlMask | ShiftMask } })
    {
        HostKeyReport s;
        s.vk = 'S';
        s.ctrl = c.ctrl;
        s.shift = c.shift;
        s.meta = c.meta;
        ASSERT_TRUE (keys.forward (w.editor, s));
        ASSERT_TRUE (w.nextKey (key));
        EXPECT_EQ (key.type, KeyPress);
        // `vk` 'S' still yields the keycode for lowercase 's', because shift travels in `state`,
        // not in the keycode.
        EXPECT_EQ (key.keycode, XKeysymToKeycode (w.display, 's'));
        EXPECT_EQ (key.state, c.state) << "ctrl " << c.ctrl << " shift " << c.shift << " meta " << c.meta;
    }
}

TEST (KeyForwardEndToEnd, NothingIsSentWithoutAHostWindowOrKey)
{
    HostWindows w;
    ASSERT_NE (w.display, nullptr);
    X11KeyForwarder keys;

    HostKeyReport space;
    space.vk = 32;
    // Only a window nested inside a host is accepted. The host itself, whose parent is the root,
    // returns false.
    EXPECT_FALSE (keys.forward (w.host, space)); // the editor is the top-level window
    EXPECT_FALSE (keys.forward (0, space));

    HostKeyReport none;
    // `vk` 255 gives no key to send, so `forward` returns false.
    none.vk = 255;
    EXPECT_FALSE (keys.forward (w.editor, none));
}
} // namespace
