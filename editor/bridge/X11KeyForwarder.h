#pragma once

#include "HostKeys.h"

#include <cstdint>

// Sends keys the page did not use to the host's top-level window that holds
// the editor, as X key events, so the host's shortcuts keep working while the
// web view has the focus. Owns its own display connection.
class X11KeyForwarder
{
public:
    X11KeyForwarder() = default;
    ~X11KeyForwarder();

    // editorWindow: the X window of the editor's peer (0 when it has none).
    // Returns false when nothing was sent: no window, no host window above it,
    // a code outside 1..254 or a key this display has no key code for.
    bool forward (uintptr_t editorWindow, const HostKeyReport& key);

private:
    void* display = nullptr;

    X11KeyForwarder (const X11KeyForwarder&) = delete;
    X11KeyForwarder& operator= (const X11KeyForwarder&) = delete;
};
