#include "SceneScript.h"

#include "CanvasCommands.h"
#include "CanvasText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
// One machine for every view's context: they run on one thread.
JSCVirtualMachine* machine()
{
    static JSCVirtualMachine* vm = jsc_virtual_machine_new();
    return vm;
}

JSCValue* argument (GPtrArray* args, guint i)
{
    return i < args->len ? static_cast<JSCValue*> (g_ptr_array_index (args, i)) : nullptr;
}

double number (GPtrArray* args, guint i)
{
    JSCValue* v = argument (args, i);
    if (v == nullptr)
        return NAN;
    if (jsc_value_is_number (v))
        return jsc_value_to_double (v);
    if (jsc_value_is_boolean (v))
        return jsc_value_to_boolean (v) ? 1.0 : 0.0;
    return NAN;
}

int whole (GPtrArray* args, guint i)
{
    const double v = number (args, i);
    return std::isfinite (v) && std::fabs (v) < 1.0e9 ? int (v) : 0;
}

std::string text (GPtrArray* args, guint i)
{
    JSCValue* v = argument (args, i);
    if (v == nullptr || ! jsc_value_is_string (v))
        return {};
    gchar* s = jsc_value_to_string (v);
    std::string result = s != nullptr ? s : "";
    g_free (s);
    return result;
}

// The bytes of a typed array argument, when it holds at least `needed`.
std::uint8_t* bytes (GPtrArray* args, guint i, std::size_t needed)
{
    JSCValue* v = argument (args, i);
    if (v == nullptr || ! jsc_value_is_typed_array (v) || jsc_value_typed_array_get_type (v) != JSC_TYPED_ARRAY_UINT8_CLAMPED)
        return nullptr;
    gsize length = 0;
    auto* data = static_cast<std::uint8_t*> (jsc_value_typed_array_get_data (v, &length));
    return length >= needed ? data : nullptr;
}

// A size from the script for an image it hands over or asks for.
bool sane (int w, int h)
{
    return w > 0 && h > 0 && w <= 16384 && h <= 16384;
}
} // namespace

// The host object's functions; each takes the script's arguments as they come.
struct SceneHostCalls
{
    static void flush (GPtrArray* args, SceneScript* s)
    {
        const double count = number (args, 0);
        if (! (count >= 0.0 && count <= double (s->commands.size())))
            return;
        if (! canvasCommands::run (s->commands.data(), std::size_t (count), [s] (int id) { return s->canvas (id); }))
            std::fprintf (stderr, "quillmere-webview: a broken canvas command was dropped\n");
    }

    static void resize (GPtrArray* args, SceneScript* s)
    {
        if (CanvasSurface* c = s->canvas (whole (args, 0)))
            c->resize (whole (args, 1), whole (args, 2));
    }

    static gint createCanvas (GPtrArray*, SceneScript* s)
    {
        if (s->canvases.size() >= SceneScript::maxCanvases)
            return 0;
        s->canvases.push_back (std::make_unique<CanvasSurface>());
        return gint (s->canvases.size());
    }

    static void getImageData (GPtrArray* args, SceneScript* s)
    {
        const int w = whole (args, 3), h = whole (args, 4);
        CanvasSurface* c = s->canvas (whole (args, 0));
        if (c == nullptr || ! sane (w, h))
            return;
        if (auto* out = bytes (args, 5, std::size_t (w) * std::size_t (h) * 4))
            c->getImageData (whole (args, 1), whole (args, 2), w, h, out);
    }

    static void putImageData (GPtrArray* args, SceneScript* s)
    {
        const int w = whole (args, 2), h = whole (args, 3);
        CanvasSurface* c = s->canvas (whole (args, 0));
        if (c == nullptr || ! sane (w, h))
            return;
        if (auto* in = bytes (args, 1, std::size_t (w) * std::size_t (h) * 4))
            c->putImageData (in, w, h, whole (args, 4), whole (args, 5));
    }

    static void fillText (GPtrArray* args, SceneScript* s)
    {
        if (CanvasSurface* c = s->canvas (whole (args, 0)))
            c->fillText (s->text, text (args, 4), text (args, 1), number (args, 2), number (args, 3), text (args, 5), text (args, 6));
    }

    static gdouble measureText (GPtrArray* args, SceneScript* s)
    {
        return s->text.measure (text (args, 0), text (args, 1));
    }

    static gdouble now (GPtrArray*, SceneScript*)
    {
        return double (g_get_monotonic_time()) / 1000.0;
    }

    static gint setTimeout (GPtrArray* args, SceneScript* s)
    {
        JSCValue* callback = argument (args, 0);
        const double ms = number (args, 1);
        if (s->stopped || callback == nullptr || ! jsc_value_is_function (callback))
            return 0;
        const int id = s->nextTimer++;
        struct Fire
        {
            SceneScript* script;
            int id;
        };
        const auto delay = guint (std::isfinite (ms) ? std::clamp (ms, 0.0, 60000.0) : 0.0);
        const guint source = g_timeout_add_full (
            G_PRIORITY_DEFAULT, delay, [] (gpointer data) -> gboolean {
            auto* fire = static_cast<Fire*> (data);
            fire->script->fire (fire->id);
            return G_SOURCE_REMOVE; }, new Fire { s, id }, [] (gpointer data) { delete static_cast<Fire*> (data); });
        s->timers[id] = { source, JSC_VALUE (g_object_ref (callback)) };
        return id;
    }

    static void clearTimeout (GPtrArray* args, SceneScript* s)
    {
        auto it = s->timers.find (whole (args, 0));
        if (it == s->timers.end())
            return;
        g_source_remove (it->second.source);
        g_object_unref (it->second.callback);
        s->timers.erase (it);
    }

    static void place (GPtrArray* args, SceneScript* s)
    {
        SceneScript::Placement p;
        p.name = text (args, 0);
        p.canvas = whole (args, 1);
        p.x = whole (args, 2);
        p.y = whole (args, 3);
        p.w = std::max (0, whole (args, 4));
        p.h = std::max (0, whole (args, 5));
        p.shown = number (args, 6) == 1.0;
        for (guint i = 0; i < 8; ++i)
        {
            const double r = number (args, 7 + i);
            p.radii[i] = std::isfinite (r) && r > 0.0 ? r : 0.0;
        }
        if (s->host.place)
            s->host.place (p);
    }

    static void present (GPtrArray*, SceneScript* s)
    {
        if (s->host.present)
            s->host.present();
    }
};

SceneScript::SceneScript (const std::string& source, const std::string& entry, const CanvasText& t, Host h)
    : text (t), host (std::move (h)), commands (commandCapacity, 0.0)
{
    ctx = jsc_context_new_with_virtual_machine (machine());

    JSCValue* result = jsc_context_evaluate_with_source_uri (ctx, source.data(), gssize (source.size()),
                                                             "quillmere://native/scene.js", 1);
    if (result != nullptr)
        g_object_unref (result);
    if (! check ("loading the scene"))
        return;

    JSCValue* hostObject = jsc_value_new_object (ctx, nullptr, nullptr);
    addHostFunctions (hostObject);
    jsc_context_set_value (ctx, "host", hostObject);
    g_object_unref (hostObject);

    JSCValue* made = jsc_context_evaluate (ctx, entry.data(), gssize (entry.size()));
    if (! check ("making the scene"))
    {
        if (made != nullptr)
            g_object_unref (made);
        return;
    }
    if (made == nullptr || ! jsc_value_is_object (made))
    {
        if (made != nullptr)
            g_object_unref (made);
        stop ("the scene script made no scene");
        return;
    }
    scene = made;
}

SceneScript::~SceneScript()
{
    stopped = true;
    releaseScene();
    if (ctx != nullptr)
        g_object_unref (ctx);
}

void SceneScript::releaseScene()
{
    for (auto& [id, timer] : timers)
    {
        g_source_remove (timer.source);
        g_object_unref (timer.callback);
    }
    timers.clear();
    if (scene != nullptr)
        g_object_unref (scene);
    scene = nullptr;
}

void SceneScript::addHostFunctions (JSCValue* object)
{
    auto add = [&] (const char* name, GCallback fn, GType result) {
        JSCValue* f = jsc_value_new_function_variadic (ctx, name, fn, this, nullptr, result);
        jsc_value_object_set_property (object, name, f);
        g_object_unref (f);
    };
    add ("flush", G_CALLBACK (SceneHostCalls::flush), G_TYPE_NONE);
    add ("resize", G_CALLBACK (SceneHostCalls::resize), G_TYPE_NONE);
    add ("createCanvas", G_CALLBACK (SceneHostCalls::createCanvas), G_TYPE_INT);
    add ("getImageData", G_CALLBACK (SceneHostCalls::getImageData), G_TYPE_NONE);
    add ("putImageData", G_CALLBACK (SceneHostCalls::putImageData), G_TYPE_NONE);
    add ("fillText", G_CALLBACK (SceneHostCalls::fillText), G_TYPE_NONE);
    add ("measureText", G_CALLBACK (SceneHostCalls::measureText), G_TYPE_DOUBLE);
    add ("now", G_CALLBACK (SceneHostCalls::now), G_TYPE_DOUBLE);
    add ("setTimeout", G_CALLBACK (SceneHostCalls::setTimeout), G_TYPE_INT);
    add ("clearTimeout", G_CALLBACK (SceneHostCalls::clearTimeout), G_TYPE_NONE);
    add ("place", G_CALLBACK (SceneHostCalls::place), G_TYPE_NONE);
    add ("present", G_CALLBACK (SceneHostCalls::present), G_TYPE_NONE);

    JSCValue* opcodes = jsc_value_new_object (ctx, nullptr, nullptr);
    canvasCommands::forEachName ([&] (const char* name, int op) {
        JSCValue* n = jsc_value_new_number (ctx, op);
        jsc_value_object_set_property (opcodes, name, n);
        g_object_unref (n);
    });
    jsc_value_object_set_property (object, "opcodes", opcodes);
    g_object_unref (opcodes);

    // The script writes its commands straight into this buffer.
    JSCValue* buffer = jsc_value_new_array_buffer (ctx, commands.data(), commands.size() * sizeof (double), nullptr, nullptr);
    jsc_value_object_set_property (object, "commandBuffer", buffer);
    g_object_unref (buffer);
}

bool SceneScript::check (const char* where)
{
    JSCException* exception = jsc_context_get_exception (ctx);
    if (exception == nullptr)
        return ! stopped;
    gchar* report = jsc_exception_report (exception);
    const std::string why = std::string (where) + ": " + (report != nullptr ? report : "an exception");
    g_free (report);
    jsc_context_clear_exception (ctx);
    stop (why);
    return false;
}

void SceneScript::stop (const std::string& why)
{
    if (stopped)
        return;
    stopped = true;
    releaseScene();
    std::fprintf (stderr, "quillmere-webview: the native drawing stopped (%s)\n", why.c_str());
    if (host.failed)
        host.failed (why);
}

void SceneScript::fire (int id)
{
    auto it = timers.find (id);
    if (it == timers.end())
        return;
    JSCValue* callback = it->second.callback;
    timers.erase (it);
    if (! stopped)
    {
        JSCValue* result = jsc_value_function_call (callback, G_TYPE_NONE);
        if (result != nullptr)
            g_object_unref (result);
        check ("a timer");
    }
    g_object_unref (callback);
}

bool SceneScript::call (const char* method, const std::string& argument)
{
    if (scene == nullptr)
        return true;
    JSCValue* result = jsc_value_object_invoke_method (scene, method, G_TYPE_STRING, argument.c_str(), G_TYPE_NONE);
    const bool answer = result == nullptr || ! jsc_value_is_boolean (result) || jsc_value_to_boolean (result);
    if (result != nullptr)
        g_object_unref (result);
    return check (method) ? answer : true;
}

std::string SceneScript::callForText (const char* method, const std::string& argument)
{
    if (scene == nullptr)
        return {};
    JSCValue* result = jsc_value_object_invoke_method (scene, method, G_TYPE_STRING, argument.c_str(), G_TYPE_NONE);
    std::string answer;
    if (result != nullptr && jsc_value_is_string (result))
    {
        gchar* text = jsc_value_to_string (result);
        answer = text != nullptr ? text : "";
        g_free (text);
    }
    if (result != nullptr)
        g_object_unref (result);
    check (method);
    return answer;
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
    return id >= 1 && std::size_t (id) <= canvases.size() ? canvases[std::size_t (id) - 1].get() : nullptr;
}

std::size_t SceneScript::canvasCount() const
{
    return canvases.size();
}
