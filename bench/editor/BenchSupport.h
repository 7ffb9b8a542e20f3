#pragma once

#include "tests/webview/XvfbSession.h"

#include "editor/QuillmereEditor.h"
#include "processor/QuillmereProcessor.h"

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <memory>

// A host's window on the private display, holding editors as plug-in hosts do.
struct HostWindow
{
    HostWindow (int width = 1200, int height = 788)
    {
        display = XOpenDisplay (nullptr);
        window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, (unsigned) width, (unsigned) height, 0, 0, 0);
        XMapWindow (display, window);
        XSync (display, False);
    }

    ~HostWindow()
    {
        XDestroyWindow (display, window);
        XCloseDisplay (display);
    }

    void setMapped (bool mapped)
    {
        if (mapped)
            XMapWindow (display, window);
        else
            XUnmapWindow (display, window);
        XSync (display, False);
    }

    Display* display = nullptr;
    Window window = 0;
};

// Milliseconds one call takes.
inline double millisecondsOf (const std::function<void()>& call)
{
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}

// Waits for the page's "ready"; false after the hang guard.
inline bool waitForReady (QuillmereEditor& editor)
{
    return pumpUntil ([&] { return editor.pageReady; }, 60000);
}
