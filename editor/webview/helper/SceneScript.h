#pragma once

// One view's scene: the page's own renderers (the native bundle, built from
// page/src/native/) running in a JavaScriptCore context of their own, outside
// any web view, drawing on the helper's canvases. The script is given a host
// object (the canvases, a clock and timers, where its areas go); this class
// runs its commands and calls it with frames and the page's state. Main
// thread only; a script that throws, or whose turn runs past turnLimitSeconds,
// is stopped for good and says so once.
//
// JavaScriptCore's C interface rather than its GObject one: only the C
// interface can bound how long a script runs.

#include "CanvasSurface.h"

#include <JavaScriptCore/JavaScript.h>
#include <glib.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CanvasText;

class SceneScript
{
public:
    struct Placement
    {
        std::string name;
        int canvas = 0;
        int x = 0, y = 0, w = 0, h = 0;
        bool shown = false;
        double radii[8] {}; // top left, top right, bottom right, bottom left: x then y
    };

    struct Host
    {
        std::function<void (const Placement&)> place;
        // The areas' canvases hold a new picture.
        std::function<void()> present;
        // The script stopped: what it threw.
        std::function<void (const std::string& why)> failed;
    };

    // source: the bundle; entry: the expression, run with the host object as
    // `host`, that gives the scene (an object with frame(text) and page(text)).
    SceneScript (const std::string& source, const std::string& entry, const CanvasText& text, Host host);
    ~SceneScript();
    SceneScript (const SceneScript&) = delete;
    SceneScript& operator= (const SceneScript&) = delete;

    bool isRunning() const { return scene != nullptr; }

    // A native frame's JSON text, as the page gets it. Returns whether the
    // page needs it as well (true unless the scene says it does not).
    bool frame (const std::string& json);
    // The page's state (JSON text from the page's native bridge).
    void page (const std::string& json);
    // Calls the scene's method of that name with one text argument; false
    // when the scene answers false.
    bool call (const char* method, const std::string& text);
    // The same, for a method that answers with a text ("" for anything else).
    std::string callForText (const char* method, const std::string& text);

    // Null for an id the script never made.
    CanvasSurface* canvas (int id);
    // The canvases the script holds now.
    std::size_t canvasCount() const;
    // The renderers make a bounded number of canvases (the pixel screen's
    // text canvases are reused); this bounds a script that does not.
    static constexpr std::size_t maxCanvases = 1024;

    // The longest one turn of the script may take (loading it, a frame, the
    // page's state, a timer) with the drawing it asks for: the helper's main
    // thread serves every editor, and a scene's turn takes milliseconds.
    static constexpr double turnLimitSeconds = 1.0;

private:
    static constexpr std::size_t commandCapacity = 1u << 16;

    void addHostFunctions (JSObjectRef object);
    // The scene's method of that name with one text argument, then
    // a function of the script: null when it threw or ran too long (the
    // scene stopped).
    JSValueRef callMethod (const char* method, const std::string& argument);
    JSValueRef invoke (const char* where, JSObjectRef function, JSObjectRef self, const std::string* argument);
    void failedWith (const char* where, JSValueRef exception);
    // Its timers and the scene object go; the context stays.
    void releaseScene();
    void stop (const std::string& why);
    void fire (int id);

    JSGlobalContextRef ctx = nullptr;
    JSObjectRef scene = nullptr;
    const CanvasText& text;
    Host host;
    std::vector<double> commands;
    std::vector<std::unique_ptr<CanvasSurface>> canvases;

    struct Timer
    {
        guint source = 0;
        JSObjectRef callback = nullptr;
    };
    std::map<int, Timer> timers;
    int nextTimer = 1;
    bool stopped = false;
    // Set when JavaScriptCore ended a turn that ran past the limit.
    bool overran = false;

    friend struct SceneHostCalls;
};
