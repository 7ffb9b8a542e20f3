#include "NativeDrawing.h"

#include "BackendScript.h"
#include "CanvasText.h"
#include "NativeAreas.h"
#include "NativeAssets.h"
#include "PageChannel.h"
#include "SceneScript.h"
#include "ViewTable.h"

#include <cstdio>
#include <map>
#include <memory>

namespace
{
struct NativeView
{
    std::uint32_t id = 0;
    WebKitWebView* web = nullptr;
    std::unique_ptr<NativeAreas> areas;
    std::unique_ptr<SceneScript> scene;
    // What the scene was last told of the view ("scale zoom width height").
    std::string display;
};

struct Drawing
{
    bool ready = false;
    std::string source;
    std::unique_ptr<CanvasText> text;
    std::map<std::uint32_t, std::unique_ptr<NativeView>> views;
};

Drawing drawing;

NativeView* find (std::uint32_t id)
{
    auto it = drawing.views.find (id);
    return it == drawing.views.end() ? nullptr : it->second.get();
}

void evaluateIn (std::uint32_t id, const std::string& script)
{
    View* view = viewTable::find (id);
    if (view == nullptr || view->web == nullptr)
        return;
    webkit_web_view_evaluate_javascript (view->web, script.data(), gssize (script.size()), nullptr, nullptr, nullptr,
                                         nullptr, nullptr);
}

// The page draws the pictures again.
void tellPageItFailed (std::uint32_t id)
{
    static const std::string script = std::string ("(function(n){if(n){n.failed=true;if(typeof n.onFail==='function')n.onFail();}})(window.")
                                      + nativeBridgeObject + ");";
    evaluateIn (id, script);
}

// Which areas are on screen, for the page: it draws the others itself.
void tellPageShowing (std::uint32_t id, const std::string& names)
{
    const std::string script = std::string ("(function(n){if(n&&typeof n.onShowing==='function')n.onShowing('") + names
                               + "');})(window." + nativeBridgeObject + ");";
    evaluateIn (id, script);
}

// The scene hears the view's scale, zoom and size; the areas its scale.
void tellDisplay (NativeView& view)
{
    GtkWidget* web = GTK_WIDGET (view.web);
    const int scale = gtk_widget_get_scale_factor (web);
    char text[96];
    std::snprintf (text, sizeof text, "%d %.9g %d %d", scale, NativeAreas::textZoom(), gtk_widget_get_allocated_width (web),
                   gtk_widget_get_allocated_height (web));
    if (view.display == text)
        return;
    view.display = text;
    view.areas->setScale (scale);
    if (view.scene != nullptr && view.scene->isRunning())
        view.scene->call ("display", text);
}

// A new size, scale or zoom reaches the areas in the frame GTK lays it out.
void onDisplayChanged (GtkWidget*, gpointer, gpointer id)
{
    if (NativeView* view = find (GPOINTER_TO_UINT (id)))
        tellDisplay (*view);
}

void onZoomChanged (GObject*, GParamSpec*, gpointer)
{
    for (auto& [id, view] : drawing.views)
        tellDisplay (*view);
}

// What the page posts once the web view has shown it unveiled.
const std::string unveiledMessage = "unveiled";

// The page's word that it lifted its veil can come before the web view
// shows the lifted page. Two animation frames later it has been drawn (the
// web process renders a frame only once the one before it was taken), and
// the page says so.
void onPageShown (View& view)
{
    static const std::string script = std::string ("requestAnimationFrame(()=>requestAnimationFrame(()=>{const n=window.")
                                      + nativeBridgeObject + ";if(n)n.post('" + unveiledMessage + "');}));";
    if (find (view.id) != nullptr)
        evaluateIn (view.id, script);
}

// A new document (a reload) or a web process that ended takes the page's
// areas with it until the page tells them again.
void onLoadChanged (WebKitWebView*, WebKitLoadEvent event, gpointer id)
{
    if (event != WEBKIT_LOAD_STARTED)
        return;
    if (NativeView* view = find (GPOINTER_TO_UINT (id)))
    {
        view->areas->hideAll();
        view->areas->setVeiled (true);
    }
}

void onProcessEnded (WebKitWebView*, WebKitWebProcessTerminationReason, gpointer id)
{
    if (NativeView* view = find (GPOINTER_TO_UINT (id)))
        view->areas->hideAll();
}

void onPageState (View& view, const std::string& text)
{
    NativeView* native = find (view.id);
    if (native == nullptr)
        return;
    if (text == unveiledMessage)
    {
        native->areas->setVeiled (false);
        return;
    }
    // A page that speaks to a scene that never started draws its own pictures.
    if (native->scene == nullptr || ! native->scene->isRunning())
        tellPageItFailed (view.id);
    else
        native->scene->page (text);
}
} // namespace

namespace nativeDrawing
{
bool available()
{
    return drawing.ready;
}

void init()
{
    const auto script = nativeAssets::sceneScript();
    const auto mono = nativeAssets::monoFont();
    if (script.size == 0 || mono.size == 0)
        return;

    drawing.text = std::make_unique<CanvasText>();
    if (! drawing.text->addFace ("IBM Plex Mono", 400, mono.data, mono.size))
    {
        drawing.text.reset();
        return;
    }
    drawing.source.assign (reinterpret_cast<const char*> (script.data), script.size);
    pageChannel::addHandler (nativeBridgeHandler, onPageState);
    pageChannel::onShown (onPageShown);
    g_signal_connect (gdk_screen_get_default(), "notify::resolution", G_CALLBACK (onZoomChanged), nullptr);
    drawing.ready = true;
}

GtkWidget* wrap (std::uint32_t id, WebKitWebView* web)
{
    if (! drawing.ready || find (id) != nullptr)
        return GTK_WIDGET (web);

    auto view = std::make_unique<NativeView>();
    NativeView* v = view.get();
    v->id = id;
    v->web = web;
    v->areas = std::make_unique<NativeAreas> (GTK_WIDGET (web), [v] (int canvas) {
        return v->scene != nullptr ? v->scene->canvas (canvas) : nullptr;
    });

    SceneScript::Host host;
    host.place = [v] (const SceneScript::Placement& p) { v->areas->place (p.name, p.canvas, p.x, p.y, p.w, p.h, p.shown, p.radii); };
    host.present = [v] { v->areas->present(); };
    host.failed = [v] (const std::string&) {
        v->areas->hideAll();
        tellPageItFailed (v->id);
    };
    v->scene = std::make_unique<SceneScript> (drawing.source, "QuillmereNative.createNativeScene(host)", *drawing.text, host);
    v->areas->onShowing ([v] (const std::string& names) { tellPageShowing (v->id, names); });
    tellDisplay (*v);
    g_signal_connect (web, "size-allocate", G_CALLBACK (onDisplayChanged), GUINT_TO_POINTER (id));
    g_signal_connect (web, "notify::scale-factor", G_CALLBACK (onDisplayChanged), GUINT_TO_POINTER (id));

    g_signal_connect (web, "load-changed", G_CALLBACK (onLoadChanged), GUINT_TO_POINTER (id));
    g_signal_connect (web, "web-process-terminated", G_CALLBACK (onProcessEnded), GUINT_TO_POINTER (id));

    GtkWidget* top = v->areas->top();
    drawing.views[id] = std::move (view);
    return top;
}

void closed (std::uint32_t id)
{
    auto it = drawing.views.find (id);
    if (it == drawing.views.end())
        return;
    // The scene first: its areas show its canvases.
    it->second->scene.reset();
    drawing.views.erase (it);
}

bool frame (std::uint32_t id, const std::string& json)
{
    if (NativeView* view = find (id); view != nullptr && view->scene != nullptr && view->scene->isRunning())
        return view->scene->frame (json);
    return true;
}

void setShown (std::uint32_t id, bool shown)
{
    if (NativeView* view = find (id); view != nullptr && view->scene != nullptr)
        view->scene->call ("show", shown ? "1" : "0");
}
} // namespace nativeDrawing
