#include "ViewTable.h"

#include "../RandomToken.h"
#include "Navigation.h"
#include "PageChannel.h"
#include "PluginLink.h"
#include "SchemeRequests.h"

#include <gtk/gtkx.h>

#include <map>
#include <vector>

namespace
{
struct Table
{
    WebKitWebContext* context = nullptr;
    WebKitSettings* settings = nullptr;
    std::map<std::uint32_t, View> views;
    std::vector<std::function<void (View&)>> madeHooks;
    std::function<GtkWidget*(std::uint32_t, WebKitWebView*)> wrap;
    std::vector<std::function<void (std::uint32_t)>> closedHooks;
};

Table table;

// A live view to relate the next one to: its web process serves the new view.
// None after the shared process has ended under every view: the next view
// then starts a new one.
WebKitWebView* liveView()
{
    for (auto it = table.views.rbegin(); it != table.views.rend(); ++it)
        if (it->second.web != nullptr && it->second.processAlive)
            return it->second.web;

    return nullptr;
}

WebKitWebView* makeWebView()
{
    // A related view shares the first view's content manager and settings;
    // given a manager of its own it would bring down the shared process.
    if (WebKitWebView* related = liveView())
        return WEBKIT_WEB_VIEW (webkit_web_view_new_with_related_view (related));

    return WEBKIT_WEB_VIEW (g_object_new (WEBKIT_TYPE_WEB_VIEW, "web-context", table.context, "user-content-manager",
                                          pageChannel::manager(), "settings", table.settings, nullptr));
}

void grabFocus (GtkWidget*, gpointer web)
{
    gtk_widget_grab_focus (GTK_WIDGET (web));
}

// The plug fills its embedder from the origin. Another client may move it
// (a tool that finds windows by name moves ours, taking them for the host's),
// and the embedder corrects only its size: the plug moves itself back.
gboolean keepAtOrigin (GtkWidget* plug, GdkEventConfigure*, gpointer)
{
    GdkWindow* window = gtk_widget_get_window (plug);

    if (window == nullptr || ! gtk_plug_get_embedded (GTK_PLUG (plug)))
        return FALSE;

    // Relative to the embedder: the event itself holds root coordinates.
    int x = 0, y = 0;
    gdk_window_get_geometry (window, &x, &y, nullptr, nullptr);

    if (x != 0 || y != 0)
        gdk_window_move (window, 0, 0);

    return FALSE;
}

// A host may destroy its window tree, and the plug inside it, before it
// deletes the editor; the view then lives on without widgets until closed.
void forgetPlug (GtkWidget* plug, gpointer)
{
    for (auto& [id, view] : table.views)
    {
        if (view.plug == plug)
        {
            view.plug = nullptr;
            view.web = nullptr;
        }
    }
}

GtkWidget* makePlug (GtkWidget* content, WebKitWebView* web, const std::string& background)
{
    GtkWidget* plug = gtk_plug_new (0);

    // The plug's own background, for the moment before the page draws.
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data (css, ("* { background-color: " + background + "; }").c_str(), -1, nullptr);
    gtk_style_context_add_provider (gtk_widget_get_style_context (plug), GTK_STYLE_PROVIDER (css),
                                    GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref (css);

    gtk_container_add (GTK_CONTAINER (plug), content);
    g_signal_connect (plug, "embedded", G_CALLBACK (grabFocus), web);
    g_signal_connect (plug, "destroy", G_CALLBACK (forgetPlug), nullptr);
    g_signal_connect (plug, "configure-event", G_CALLBACK (keepAtOrigin), nullptr);
    return plug;
}
} // namespace

namespace viewTable
{
void init (WebKitWebContext* context, bool softwareDrawing)
{
    table.context = context;
    table.settings = webkit_settings_new();

    // Software drawing only where there is no GPU (under Xvfb): there WebKit's
    // hardware path composites the whole view in software on every update.
    // With a GPU, WebKit chooses.
    if (softwareDrawing)
        webkit_settings_set_hardware_acceleration_policy (table.settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

View* find (std::uint32_t id)
{
    auto it = table.views.find (id);
    return it == table.views.end() ? nullptr : &it->second;
}

View* find (WebKitWebView* web)
{
    for (auto& [id, view] : table.views)
        if (web != nullptr && view.web == web)
            return &view;

    return nullptr;
}

View* findByTag (const std::string& tag)
{
    for (auto& [id, view] : table.views)
        if (! tag.empty() && view.tag == tag)
            return &view;

    return nullptr;
}

void onViewMade (std::function<void (View&)> fn)
{
    table.madeHooks.push_back (std::move (fn));
}

void wrapWith (std::function<GtkWidget*(std::uint32_t, WebKitWebView*)> fn)
{
    table.wrap = std::move (fn);
}

void onViewClosed (std::function<void (std::uint32_t)> fn)
{
    table.closedHooks.push_back (std::move (fn));
}

void open (std::uint32_t id, std::int32_t backgroundRgb, int width, int height)
{
    if (find (id) != nullptr)
        return;

    const std::string background = pageChannel::hexColour (backgroundRgb);
    pageChannel::setBackground (background);

    WebKitWebView* web = makeWebView();
    GdkRGBA colour {};
    gdk_rgba_parse (&colour, background.c_str());
    webkit_web_view_set_background_color (web, &colour);
    navigation::watch (web);

    GtkWidget* plug = makePlug (table.wrap ? table.wrap (id, web) : GTK_WIDGET (web), web, background);

    // The plug's X window shows the colour itself from the moment it is
    // mapped, before GTK first draws it.
    gtk_widget_realize (plug);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_set_background_rgba (gtk_widget_get_window (plug), &colour);
    G_GNUC_END_IGNORE_DEPRECATIONS
    gtk_widget_show_all (plug);

    // GTK lays out a plug only once it is embedded; a page loaded ahead is
    // laid out at the size it will be shown at.
    if (width > 0 && height > 0)
    {
        GtkAllocation size { 0, 0, width, height };
        gtk_widget_size_allocate (plug, &size);
    }

    View& view = table.views[id];
    // A tag no page can guess: a page can speak only for its own view.
    view = { id, plug, web, randomToken(), true };

    for (auto& hook : table.madeHooks)
        hook (view);

    pluginLink::post (wire::Kind::viewOpened, id, std::uint32_t (gtk_plug_get_id (GTK_PLUG (plug))));
}

void close (std::uint32_t id)
{
    if (View* view = find (id))
    {
        schemeRequests::cancelFor (id);
        navigation::cancelFor (id);
        for (auto& hook : table.closedHooks)
            hook (id);

        GtkWidget* plug = view->plug;
        table.views.erase (id);

        if (plug != nullptr)
        {
            gtk_widget_destroy (plug);
            gdk_display_sync (gdk_display_get_default());
        }
    }

    pluginLink::post (wire::Kind::viewClosed, id);
}

void closeAll()
{
    while (! table.views.empty())
        close (table.views.begin()->first);

    if (table.settings != nullptr)
        g_object_unref (table.settings);
    table.settings = nullptr;
}
} // namespace viewTable
