#pragma once

// What the editor benchmarks share: their private X server, a host's window,
// editors opened and closed as hosts do, and the page's tour marked seen.

#include "tests/webview/XvfbSession.h"

#include "editor/QuillmereEditor.h"
#include "editor/webview/HelperConnection.h"
#include "processor/QuillmereProcessor.h"

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <memory>

// The X server of the benchmarks' display, which serves nothing else.
int displayServerProcessId();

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

// An editor shown in the host's window, or in a window of its own.
inline std::unique_ptr<QuillmereEditor> openEditor (QuillmereProcessor& processor, HostWindow* host = nullptr)
{
    auto editor = std::make_unique<QuillmereEditor> (processor);
    editor->setVisible (true);
    editor->addToDesktop (0, host != nullptr ? (void*) host->window : nullptr);
    return editor;
}

// As hosts do: the window goes first, then the editor.
inline void closeEditor (std::unique_ptr<QuillmereEditor>& editor)
{
    editor->removeFromDesktop();
    editor.reset();
}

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
    return pumpUntil ([&] { return editor.pageReady; }, hangGuardMs);
}

// Waits until no helper of this process runs.
inline void waitForNoHelper()
{
    pumpUntil ([] { return HelperConnection::getRunningProcessId() == 0 && helperChildren().empty(); }, hangGuardMs);
}

inline juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* o = new juce::DynamicObject();
    for (const auto& [k, v] : properties)
        o->setProperty (k, v);
    return juce::var (o);
}

// Marks the page's tour seen, as it is for every returning user: a page with
// the tour open costs far more than one without. True once the page has done it.
inline bool markTourSeen (QuillmereEditor& editor, QuillmereProcessor& processor)
{
    editor.webView->evaluateJavascript ("localStorage.setItem('quillmere.tour.seen', '1');"
                                        "window.__JUCE__.backend.emitEvent('vxToNative', { type: 'uiState', json: 'tour seen' });");
    return pumpUntil ([&] { return processor.getUiState() == "tour seen"; }, hangGuardMs);
}

// Runs the benchmarks on a private X server with a fresh cache folder.
int runEditorBenchmarks (int argc, char** argv);
