/*
 * Runs one view's scene script in its own JavaScriptCore context and gives it a host object of
 * native calls: canvases drawn through a shared command buffer, text drawing and measuring, timers
 * on the GLib main loop, and place and present, which report to the Host callbacks. The
 * constructor evaluates the source, installs host, and then evaluates the entry expression, whose
 * object becomes the scene; frame and page call the scene's methods of those names with a JSON
 * string. Each entry into the script resets and then checks an overrun flag. A thrown exception, a
 * turn past the time limit or a missing method stops the scene for good, releases its timers and
 * calls host.failed once. All contexts share one group, and the global object's private slot
 * points back to its SceneScript so that host calls can find their owner.
 */
#include "SceneScript.h"

#include "CanvasCommands.h"
#include "CanvasText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

// Exported by JavaScriptCore, declared only in a header it does not install.
extern "C"
{
    typedef bool (*JSShouldTerminateCallback) (JSContextRef ctx, void* context);
    // The limit, in seconds, applies to the whole group; a callback that returns true ends the
    // script that ran past it.
    JS_EXPORT void JSContextGroupSetExecutionTimeLimit (JSContextGroupRef group, double limit,
                                                        JSShouldTerminateCallback callback, void* context);
}

namespace
{
// The script's view of an owned string, released with it.
class ScriptString
{
public:
    explicit ScriptString (const char* text) : string (JSStringCreateWithUTF8CString (text)) {}
    ~ScriptString() { JSStringRelease (string); }
    // Not copyable, so each string is released exactly once.
    ScriptString (const ScriptString&) = delete;
    ScriptString& operator= (const ScriptString&) = delete;
    operator JSStringRef() const { return string; }

private:
    JSStringRef string;
};

std::string utf8Of (JSStringRef string)
{
    // The buffer starts at the largest size the UTF-8 text could need; the count written includes
    // the terminating zero, so one is taken off: 'abc' writes 4 and keeps 3.
    std::string out (JSStringGetMaximumUTF8CStringSize (string), '\0');
    const std::size_t written = JSStringGetUTF8CString (string, out.data(), out.size());
    out.resize (written > 0 ? written - 1 : 0);
    return out;
}

std::string textOf (JSContextRef ctx, JSValueRef value)
{
    // A conversion that throws gives a null string and so empty text; the exception itself is not
    // kept.
    JSStringRef string = JSValueToStringCopy (ctx, value, nullptr);
    if (string == nullptr)
        return {};
    std::string out = utf8Of (string);
    JSStringRelease (string);
    return out;
}

void setProperty (JSContextRef ctx, JSObjectRef object, const char* name, JSValueRef value)
{
    JSObjectSetProperty (ctx, object, ScriptString (name), value, kJSPropertyAttributeNone, nullptr);
}

// The arguments of a call from the script, read as the host functions need them.
struct Args
{
    JSContextRef ctx;
    std::size_t count;
    const JSValueRef* values;

    // A missing argument reads as null, so each reader below treats it as absent.
    JSValueRef at (std::size_t i) const { return i < count ? values[i] : nullptr; }

    double number (std::size_t i) const
    {
        JSValueRef v = at (i);
        if (v != nullptr && JSValueIsNumber (ctx, v))
            return JSValueToNumber (ctx, v, nullptr);
        if (v != nullptr && JSValueIsBoolean (ctx, v))
            return JSValueToBoolean (ctx, v) ? 1.0 : 0.0;
        // Anything else, including undefined and numeric strings such as "3", reads as NaN.
        return NAN;
    }

    int whole (std::size_t i) const
    {
        const double v = number (i);
        // Non-finite or huge values become 0, so the int conversion cannot overflow: 2.9 gives 2,
        // -2.9 gives -2, and 1e10 gives 0.
        return std::isfinite (v) && std::fabs (v) < 1.0e9 ? int (v) : 0;
    }

    std::string text (std::size_t i) const
    {
        JSValueRef v = at (i);
        // Only real strings count; a number argument reads as empty text.
        return v != nullptr && JSValueIsString (ctx, v) ? textOf (ctx, v) : std::string();
    }

    // The bytes of a Uint8ClampedArray argument, when it holds at least `needed`.
    std::uint8_t* bytes (std::size_t i, std::size_t needed) const
    {
        JSValueRef v = at (i);
        if (v == nullptr || JSValueGetTypedArrayType (ctx, v, nullptr) != kJSTypedArrayTypeUint8ClampedArray)
            return nullptr;
        JSObjectRef array = JSValueToObject (ctx, v, nullptr);
        auto* base = static_cast<std::uint8_t*> (JSObjectGetTypedArrayBytesPtr (ctx, array, nullptr));
        // The needed size is checked against the array's own byte length, and the array's byte
        // offset is added to the backing pointer it returns.
        if (base == nullptr || JSObjectGetTypedArrayByteLength (ctx, array, nullptr) < needed)
            return nullptr;
        return base + JSObjectGetTypedArrayByteOffset (ctx, array, nullptr);
    }
};

// A size from the script for an image it hands over or asks for.
bool sane (int w, int h)
{
    // Each side must lie in 1..16384, and w*h*4 is computed in size_t, so the largest request is
    // 16384*16384*4 = 1073741824 bytes, with no overflow.
    return w > 0 && h > 0 && w <= 16384 && h <= 16384;
}

SceneScript* ownerOf (JSContextRef ctx)
{
    // Null once the destructor has cleared the private slot, which turns late host calls into
    // no-ops.
    return static_cast<SceneScript*> (JSObjectGetPrivate (JSContextGetGlobalObject (ctx)));
}

JSClassRef globalClass()
{
    // A class of its own gives the global object room for its owner.
    static JSClassRef global = [] {
        // It has no callbacks of its own; only the private slot of its objects is used.
        JSClassDefinition definition = kJSClassDefinitionEmpty;
        definition.className = "QuillmereScene";
        return JSClassCreate (&definition);
    }();
    return global;
}
} // namespace

// The host object's functions; each takes the script's arguments as they come.
struct SceneHostCalls
{
    // Adapts a plain function to JavaScriptCore's callback shape; when the context's owner is gone
    // it returns undefined instead of calling in.
    template <JSValueRef (*call) (SceneScript&, const Args&)>
    static JSValueRef entry (JSContextRef ctx, JSObjectRef, JSObjectRef, std::size_t count, const JSValueRef values[], JSValueRef*)
    {
        SceneScript* s = ownerOf (ctx);
        return s != nullptr ? call (*s, Args { ctx, count, values }) : JSValueMakeUndefined (ctx);
    }

    static JSValueRef flush (SceneScript& s, const Args& a)
    {
        // The script passes how many doubles of commandBuffer it filled; a negative, NaN or
        // too-large count runs nothing. Canvas ids resolve through canvas(), and a false result is
        // only logged and does not stop the scene.
        const double count = a.number (0);
        if (count >= 0.0 && count <= double (s.commands.size())
            && ! canvasCommands::run (s.commands.data(), std::size_t (count), [&s] (int id) { return s.canvas (id); }))
            std::fprintf (stderr, "quillmere-webview: a broken canvas command was dropped\n");
        return JSValueMakeUndefined (a.ctx);
    }

    static JSValueRef resize (SceneScript& s, const Args& a)
    {
        // An unknown canvas id is ignored.
        if (CanvasSurface* c = s.canvas (a.whole (0)))
            c->resize (a.whole (1), a.whole (2));
        return JSValueMakeUndefined (a.ctx);
    }

    static JSValueRef createCanvas (SceneScript& s, const Args& a)
    {
        // Ids are 1-based positions in canvases, so 0 means refused: the first canvas gets 1, and
        // once maxCanvases exist each further request gets 0. Nothing here removes a canvas, so
        // ids stay valid.
        if (s.canvases.size() >= SceneScript::maxCanvases)
            return JSValueMakeNumber (a.ctx, 0);
        s.canvases.push_back (std::make_unique<CanvasSurface>());
        return JSValueMakeNumber (a.ctx, double (s.canvases.size()));
    }

    static JSValueRef getImageData (SceneScript& s, const Args& a)
    {
        // The arguments are id, x, y, w, h and a Uint8ClampedArray of at least w*h*4 bytes to
        // fill; w=2 and h=3 need 24 bytes. A bad size or a short array leaves the array untouched.
        const int w = a.whole (3), h = a.whole (4);
        CanvasSurface* c = s.canvas (a.whole (0));
        if (c != nullptr && sane (w, h))
            if (auto* out = a.bytes (5, std::size_t (w) * std::size_t (h) * 4))
                c->getImageData (a.whole (1), a.whole (2), w, h, out);
        return JSValueMakeUndefined (a.ctx);
    }

    static JSValueRef putImageData (SceneScript& s, const Args& a)
    {
        // The arguments are id, the source array, w, h, and then the destination x and y.
        const int w = a.whole (2), h = a.whole (3);
        CanvasSurface* c = s.canvas (a.whole (0));
        if (c != nullptr && sane (w, h))
            if (auto* in = a.bytes (1, std::size_t (w) * std::size_t (h) * 4))
                c->putImageData (in, w, h, a.whole (4), a.whole (5));
        return JSValueMakeUndefined (a.ctx);
    }

    static JSValueRef fillText (SceneScript& s, const Args& a)
    {
        // The script's order (id, a string, x, y, then three more strings) is rearranged into
        // CanvasSurface's order, with the shared CanvasText first.
        if (CanvasSurface* c = s.canvas (a.whole (0)))
            c->fillText (s.text, a.text (4), a.text (1), a.number (2), a.number (3), a.text (5), a.text (6));
        return JSValueMakeUndefined (a.ctx);
    }

    static JSValueRef measureText (SceneScript& s, const Args& a)
    {
        return JSValueMakeNumber (a.ctx, s.text.measure (a.text (0), a.text (1)));
    }

    static JSValueRef now (SceneScript&, const Args& a)
    {
        // g_get_monotonic_time counts microseconds, so dividing by 1000 gives milliseconds with a
        // fraction.
        return JSValueMakeNumber (a.ctx, double (g_get_monotonic_time()) / 1000.0);
    }

    static JSValueRef setTimeout (SceneScript& s, const Args& a)
    {
        JSValueRef callback = a.at (0);
        // A stopped scene or a callback that is not a function gets 0 back and nothing is
        // scheduled.
        if (s.stopped || callback == nullptr || ! JSValueIsObject (a.ctx, callback))
            return JSValueMakeNumber (a.ctx, 0);
        JSObjectRef function = JSValueToObject (a.ctx, callback, nullptr);
        if (function == nullptr || ! JSObjectIsFunction (a.ctx, function))
            return JSValueMakeNumber (a.ctx, 0);

        const int id = s.nextTimer++;
        struct Fire
        {
            SceneScript* script;
            int id;
        };
        const double ms = a.number (1);
        // The delay is clamped to 0..60000 ms, and NaN or infinity fires at once: 100.7 gives 100,
        // -5 gives 0, and 1e9 gives 60000.
        const auto delay = guint (std::isfinite (ms) ? std::clamp (ms, 0.0, 60000.0) : 0.0);
        // The destroy notify frees the Fire record whenever the source goes, whether it fired or
        // was removed. The record holds a raw SceneScript pointer, so each source must be removed
        // before the script dies, which releaseScene does.
        const guint source = g_timeout_add_full (
            G_PRIORITY_DEFAULT, delay, [] (gpointer data) -> gboolean {
            auto* fire = static_cast<Fire*> (data);
            fire->script->fire (fire->id);
            return G_SOURCE_REMOVE; }, new Fire { &s, id }, [] (gpointer data) { delete static_cast<Fire*> (data); });
        // Protected so that garbage collection keeps the callback until fire or clearTimeout
        // unprotects it.
        JSValueProtect (a.ctx, function);
        s.timers[id] = { source, function };
        return JSValueMakeNumber (a.ctx, id);
    }

    static JSValueRef clearTimeout (SceneScript& s, const Args& a)
    {
        // Unknown or already fired ids are ignored. fire erases its entry before calling, so a
        // timer that clears itself from inside its own callback finds nothing here.
        auto it = s.timers.find (a.whole (0));
        if (it != s.timers.end())
        {
            g_source_remove (it->second.source);
            JSValueUnprotect (a.ctx, it->second.callback);
            s.timers.erase (it);
        }
        return JSValueMakeUndefined (a.ctx);
    }

    static JSValueRef place (SceneScript& s, const Args& a)
    {
        SceneScript::Placement p;
        p.name = a.text (0);
        p.canvas = a.whole (1);
        p.x = a.whole (2);
        p.y = a.whole (3);
        p.w = std::max (0, a.whole (4));
        p.h = std::max (0, a.whole (5));
        // Only the number 1 or true counts as shown.
        p.shown = a.number (6) == 1.0;
        // Eight radii follow from argument 7; negative, NaN or missing ones become 0.
        for (std::size_t i = 0; i < 8; ++i)
        {
            const double r = a.number (7 + i);
            p.radii[i] = std::isfinite (r) && r > 0.0 ? r : 0.0;
        }
        // An empty Host callback drops the call.
        if (s.host.place)
            s.host.place (p);
        return JSValueMakeUndefined (a.ctx);
    }

    static JSValueRef present (SceneScript& s, const Args& a)
    {
        if (s.host.present)
            s.host.present();
        return JSValueMakeUndefined (a.ctx);
    }

    // JavaScriptCore asks, on the script's thread, whether a turn that ran
    // past the limit ends: it always does.
    static bool overran (JSContextRef ctx, void*)
    {
        // The flag is how invoke and evaluate tell a timeout apart from an ordinary exception.
        if (SceneScript* s = ownerOf (ctx))
            s->overran = true;
        return true;
    }
};

namespace
{
// One machine for every view's context: they run on one thread, and the
// limit holds for each entry into any of them.
JSContextGroupRef machine()
{
    static JSContextGroupRef group = [] {
        JSContextGroupRef made = JSContextGroupCreate();
        // The limit is set once on the group, so it also covers contexts made later.
        JSContextGroupSetExecutionTimeLimit (made, SceneScript::turnLimitSeconds, SceneHostCalls::overran, nullptr);
        return made;
    }();
    return group;
}
} // namespace

// On any failure the constructor returns early with scene still null; stop has then logged the
// failure and called host.failed, and later method calls return nothing.
SceneScript::SceneScript (const std::string& source, const std::string& entry, const CanvasText& t, Host h)
    : text (t), host (std::move (h)), commands (commandCapacity, 0.0)
{
    ctx = JSGlobalContextCreateInGroup (machine(), globalClass());
    JSObjectRef global = JSContextGetGlobalObject (ctx);
    // Set before any script runs, so the time-limit callback can flag this object even during the
    // first evaluation.
    JSObjectSetPrivate (global, this);

    auto evaluate = [this] (const char* where, const std::string& script, const char* uri) -> JSValueRef {
        JSValueRef exception = nullptr;
        overran = false;
        JSValueRef result = JSEvaluateScript (ctx, ScriptString (script.c_str()), nullptr,
                                              uri != nullptr ? JSStringRef (ScriptString (uri)) : nullptr, 1, &exception);
        if (result == nullptr || exception != nullptr || overran)
        {
            failedWith (where, exception);
            return nullptr;
        }
        return result;
    };

    // The source runs before host exists, so its top-level code cannot reach host; host calls
    // begin with the entry expression.
    if (evaluate ("loading the scene", source, "quillmere://native/scene.js") == nullptr)
        return;

    JSObjectRef hostObject = JSObjectMake (ctx, nullptr, nullptr);
    addHostFunctions (hostObject);
    setProperty (ctx, global, "host", hostObject);

    JSValueRef made = evaluate ("making the scene", entry, nullptr);
    if (made == nullptr)
        return;
    if (! JSValueIsObject (ctx, made))
    {
        stop ("the scene script made no scene");
        return;
    }
    scene = JSValueToObject (ctx, made, nullptr);
    // Protected so the scene object lives as long as this SceneScript; releaseScene releases it.
    JSValueProtect (ctx, scene);
}

SceneScript::~SceneScript()
{
    // Marked stopped first so that a failure during teardown does not log or call host.failed.
    stopped = true;
    releaseScene();
    // Clearing the slot makes any host call that still reaches this context a no-op.
    JSObjectSetPrivate (JSContextGetGlobalObject (ctx), nullptr);
    JSGlobalContextRelease (ctx);
}

void SceneScript::releaseScene()
{
    // Removing each source also frees its Fire record, so no timer can reach this object
    // afterwards. Because timers are cleared and scene is nulled, a second call after stop does
    // nothing.
    for (auto& [id, timer] : timers)
    {
        g_source_remove (timer.source);
        JSValueUnprotect (ctx, timer.callback);
    }
    timers.clear();
    if (scene != nullptr)
        JSValueUnprotect (ctx, scene);
    scene = nullptr;
}

void SceneScript::addHostFunctions (JSObjectRef object)
{
    auto add = [&] (const char* name, JSObjectCallAsFunctionCallback fn) {
        ScriptString n (name);
        JSObjectSetProperty (ctx, object, n, JSObjectMakeFunctionWithCallback (ctx, n, fn), kJSPropertyAttributeNone, nullptr);
    };
    add ("flush", SceneHostCalls::entry<SceneHostCalls::flush>);
    add ("resize", SceneHostCalls::entry<SceneHostCalls::resize>);
    add ("createCanvas", SceneHostCalls::entry<SceneHostCalls::createCanvas>);
    add ("getImageData", SceneHostCalls::entry<SceneHostCalls::getImageData>);
    add ("putImageData", SceneHostCalls::entry<SceneHostCalls::putImageData>);
    add ("fillText", SceneHostCalls::entry<SceneHostCalls::fillText>);
    add ("measureText", SceneHostCalls::entry<SceneHostCalls::measureText>);
    add ("now", SceneHostCalls::entry<SceneHostCalls::now>);
    add ("setTimeout", SceneHostCalls::entry<SceneHostCalls::setTimeout>);
    add ("clearTimeout", SceneHostCalls::entry<SceneHostCalls::clearTimeout>);
    add ("place", SceneHostCalls::entry<SceneHostCalls::place>);
    add ("present", SceneHostCalls::entry<SceneHostCalls::present>);

    JSObjectRef opcodes = JSObjectMake (ctx, nullptr, nullptr);
    // Each command opcode is published by name, so the script does not hard-code numbers.
    canvasCommands::forEachName ([&] (const char* name, int op) { setProperty (ctx, opcodes, name, JSValueMakeNumber (ctx, op)); });
    setProperty (ctx, object, "opcodes", opcodes);

    // The script writes its commands straight into this buffer.
    JSObjectRef buffer = JSObjectMakeArrayBufferWithBytesNoCopy (ctx, commands.data(), commands.size() * sizeof (double),
                                                                 nullptr, nullptr, nullptr);
    setProperty (ctx, object, "commandBuffer", buffer);
}

JSValueRef SceneScript::invoke (const char* where, JSObjectRef function, JSObjectRef self, const std::string* argument)
{
    // A null argument means a call with no arguments, as timers make; otherwise the one string is
    // passed.
    JSValueRef value = argument != nullptr ? JSValueMakeString (ctx, ScriptString (argument->c_str())) : nullptr;
    JSValueRef exception = nullptr;
    overran = false;
    JSValueRef result = JSObjectCallAsFunction (ctx, function, self, value != nullptr ? 1 : 0, &value, &exception);
    if (result == nullptr || exception != nullptr || overran)
    {
        failedWith (where, exception);
        return nullptr;
    }
    return result;
}

void SceneScript::failedWith (const char* where, JSValueRef exception)
{
    std::string why = std::string (where) + ": ";
    if (overran)
    {
        char limit[32];
        // %g keeps the number short, printing 0.5 as 0.5 and 2 as 2.
        std::snprintf (limit, sizeof limit, "%g", turnLimitSeconds);
        why += std::string ("the turn ran past ") + limit + " s and was ended";
    }
    else if (exception != nullptr)
    {
        // Where it was thrown, when the script says, then what.
        if (JSObjectRef error = JSValueIsObject (ctx, exception) ? JSValueToObject (ctx, exception, nullptr) : nullptr)
        {
            JSValueRef line = JSObjectGetProperty (ctx, error, ScriptString ("line"), nullptr);
            if (line != nullptr && JSValueIsNumber (ctx, line))
                why += "line " + std::to_string (int (JSValueToNumber (ctx, line, nullptr))) + ": ";
        }
        why += textOf (ctx, exception);
    }
    else
    {
        why += "an exception";
    }
    stop (why);
}

void SceneScript::stop (const std::string& why)
{
    // Only the first stop logs and notifies; later failures are ignored.
    if (stopped)
        return;
    stopped = true;
    releaseScene();
    std::fprintf (stderr, "quillmere-webview: the native drawing stopped (%s)\n", why.c_str());
    // This can run inside the constructor, before the caller holds the object.
    if (host.failed)
        host.failed (why);
}

void SceneScript::fire (int id)
{
    // An unknown id means the timer was cleared or the scene released it.
    auto it = timers.find (id);
    if (it == timers.end())
        return;
    JSObjectRef callback = it->second.callback;
    // The entry is erased before the call so that the callback's own setTimeout or clearTimeout
    // sees the current map; the callback stays protected until after it has run.
    timers.erase (it);
    // A stopped scene only releases the callback.
    if (! stopped)
        invoke ("a timer", callback, nullptr, nullptr);
    JSValueUnprotect (ctx, callback);
}

JSValueRef SceneScript::callMethod (const char* method, const std::string& argument)
{
    if (scene == nullptr)
        return nullptr;
    JSValueRef exception = nullptr;
    overran = false;
    // Reading the property can run a getter, so it is checked for exceptions and overrun just like
    // a call.
    JSValueRef property = JSObjectGetProperty (ctx, scene, ScriptString (method), &exception);
    if (exception != nullptr || overran)
    {
        failedWith (method, exception);
        return nullptr;
    }
    JSObjectRef function = property != nullptr && JSValueIsObject (ctx, property) ? JSValueToObject (ctx, property, nullptr) : nullptr;
    if (function == nullptr || ! JSObjectIsFunction (ctx, function))
    {
        stop (std::string (method) + ": the scene has no such method");
        return nullptr;
    }
    return invoke (method, function, scene, &argument);
}

bool SceneScript::call (const char* method, const std::string& argument)
{
    JSValueRef result = callMethod (method, argument);
    // Only an explicit false reads as false: a failure, undefined or any non-boolean result reads
    // as true, so frame answers true unless the scene returns false.
    return result == nullptr || ! JSValueIsBoolean (ctx, result) || JSValueToBoolean (ctx, result);
}

std::string SceneScript::callForText (const char* method, const std::string& argument)
{
    JSValueRef result = callMethod (method, argument);
    // Failures and non-string results read as empty text.
    return result != nullptr && JSValueIsString (ctx, result) ? textOf (ctx, result) : std::string();
}

bool SceneScript::frame (const std::string& json)
{
    return call ("frame", json);
}

void SceneScript::page (const std::string& json)
{
    call ("page", json);
}

CanvasSurface* SceneScript::canvas (int id)
{
    // Ids 1..size map to index id-1; 0, negative and unknown ids give null.
    return id >= 1 && std::size_t (id) <= canvases.size() ? canvases[std::size_t (id) - 1].get() : nullptr;
}

std::size_t SceneScript::canvasCount() const
{
    return canvases.size();
}
