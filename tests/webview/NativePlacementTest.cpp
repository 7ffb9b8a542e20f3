// Where the helper's native pictures land over a real page: a web view
// showing a page with the screen's rectangle filled green, under a GTK window
// scale and a text zoom, the page's own layout report placed by the scene
// into the helper's areas, and the window drawn at device resolution. The
// native screen must cover exactly the page's rectangle, rounded to whole
// device pixels: no green inside it, nothing of the native picture outside.
// Runs under an X server of its own.
#include "editor/webview/helper/CanvasText.h"
#include "editor/webview/helper/NativeAreas.h"
#include "editor/webview/helper/SceneScript.h"
#include "tests/webview/XvfbSession.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

// After GoogleTest: X11's macros (None, Bool) clash with its names.
#include <gdk/gdkx.h>
#undef None
#undef Bool

namespace
{
std::string readFile (const char* path)
{
    std::ifstream in (path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Runs the main loop until done() or the hang guard.
bool iterateUntil (const std::function<bool()>& done, int timeoutMs = 60000)
{
    bool late = false;
    const guint guard = g_timeout_add (
        guint (timeoutMs), [] (gpointer flag) -> gboolean {
            *static_cast<bool*> (flag) = true;
            return G_SOURCE_REMOVE;
        },
        &late);
    while (! done() && ! late)
        g_main_context_iteration (nullptr, TRUE);
    if (! late)
        g_source_remove (guard);
    return done();
}

// The instrument scaled into the view with a fractional left edge, as the
// page's root does; the screen's box is green and square-cornered.
const char* pageHtml = R"html(<!doctype html><html><body style="margin:0;background:#fff;overflow:hidden">
<div style="position:absolute;left:13.3px;top:0;width:1200px;height:760px;transform:scale(0.7);transform-origin:0 0">
  <div class="scr" style="position:absolute;left:56px;top:86.4px;width:560px;height:420px;background:#00ff00"></div>
</div></body></html>)html";

struct Setting
{
    int scale;
    double zoom;
};

void PrintTo (const Setting& s, std::ostream* os)
{
    *os << "scale " << s.scale << " zoom " << s.zoom;
}

class NativePlacement : public testing::TestWithParam<Setting>
{
protected:
    static void SetUpTestSuite()
    {
        bundle = new std::string (readFile (QUILLMERE_LOOK_BUNDLE));
        font = new std::string (readFile (QUILLMERE_LOOK_FONT));
        text = new CanvasText();
        text->addFace ("IBM Plex Mono", 400, reinterpret_cast<const unsigned char*> (font->data()), font->size());
    }

    static void TearDownTestSuite()
    {
        delete text;
        delete font;
        delete bundle;
    }

    // The script's value as text; "" when it threw or gave no text.
    static std::string evaluate (WebKitWebView* web, const std::string& script)
    {
        struct Answer
        {
            bool done = false;
            std::string text;
        } answer;
        webkit_web_view_evaluate_javascript (
            web, script.data(), gssize (script.size()), nullptr, nullptr, nullptr,
            [] (GObject* object, GAsyncResult* result, gpointer data) {
                auto* a = static_cast<Answer*> (data);
                JSCValue* value = webkit_web_view_evaluate_javascript_finish (WEBKIT_WEB_VIEW (object), result, nullptr);
                if (value != nullptr && jsc_value_is_string (value))
                {
                    gchar* t = jsc_value_to_string (value);
                    a->text = t;
                    g_free (t);
                }
                if (value != nullptr)
                    g_object_unref (value);
                a->done = true;
            },
            &answer);
        iterateUntil ([&] { return answer.done; });
        return answer.text;
    }

    static std::string* bundle;
    static std::string* font;
    static CanvasText* text;
};

std::string* NativePlacement::bundle = nullptr;
std::string* NativePlacement::font = nullptr;
CanvasText* NativePlacement::text = nullptr;

struct Shot
{
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels; // 0xAARRGGBB

    std::uint32_t at (int x, int y) const { return pixels[std::size_t (y) * std::size_t (width) + std::size_t (x)]; }
};

bool green (std::uint32_t p)
{
    return ((p >> 8) & 0xff) > 0xc0 && ((p >> 16) & 0xff) < 0x40 && (p & 0xff) < 0x40;
}

bool white (std::uint32_t p)
{
    return ((p >> 16) & 0xff) >= 0xf8 && ((p >> 8) & 0xff) >= 0xf8 && (p & 0xff) >= 0xf8;
}

// The page's own pixels about the rectangle: white, or its green edge blended into white.
bool pageColoured (std::uint32_t p)
{
    return ((p >> 8) & 0xff) > 0xf0;
}

TEST_P (NativePlacement, TheScreenCoversExactlyThePagesRectangle)
{
    const Setting setting = GetParam();
    gdk_x11_display_set_window_scale (gdk_display_get_default(), setting.scale);
    g_object_set (gtk_settings_get_default(), "gtk-xft-dpi", int (std::lround (setting.zoom * 96 * 1024)), nullptr);

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy (settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    auto* web = WEBKIT_WEB_VIEW (g_object_new (WEBKIT_TYPE_WEB_VIEW, "settings", settings, nullptr));
    g_object_unref (settings);

    std::unique_ptr<SceneScript> scene;
    NativeAreas areas (GTK_WIDGET (web), [&scene] (int id) { return scene != nullptr ? scene->canvas (id) : nullptr; });
    SceneScript::Host host;
    host.place = [&areas] (const SceneScript::Placement& p) { areas.place (p.name, p.canvas, p.x, p.y, p.w, p.h, p.shown, p.radii); };
    host.present = [&areas] { areas.present(); };
    scene = std::make_unique<SceneScript> (*bundle, "QuillmereLook.createNativeScene(host)", *text, host);
    ASSERT_TRUE (scene->isRunning());
    std::string showing;
    areas.onShowing ([&showing] (const std::string& names) { showing = names; });

    GtkWidget* window = gtk_offscreen_window_new();
    gtk_widget_set_size_request (areas.top(), 900, 598);
    gtk_container_add (GTK_CONTAINER (window), areas.top());
    gtk_widget_show_all (window);

    bool loaded = false;
    g_signal_connect (web, "load-changed", G_CALLBACK (+[] (WebKitWebView*, WebKitLoadEvent e, gpointer flag) {
                          if (e == WEBKIT_LOAD_FINISHED)
                              *static_cast<bool*> (flag) = true;
                      }),
                      &loaded);
    webkit_web_view_load_html (web, pageHtml, "quillmere-placement://test/");
    ASSERT_TRUE (iterateUntil ([&] { return loaded; }));
    evaluate (web, *bundle + "\n;'loaded'");

    const int width = gtk_widget_get_allocated_width (GTK_WIDGET (web));
    const int height = gtk_widget_get_allocated_height (GTK_WIDGET (web));
    const int s = gtk_widget_get_scale_factor (GTK_WIDGET (web));
    ASSERT_EQ (s, setting.scale);
    char display[96];
    // The zoom as the helper finds it: WebKit's own must agree for the areas to fit.
    std::snprintf (display, sizeof display, "%d %.9g %d %d", s, NativeAreas::textZoom(), width, height);
    areas.setScale (s);
    scene->call ("display", display);
    const std::string report = evaluate (web, "QuillmereLook.layoutReport()");
    scene->page (report);
    areas.setVeiled (false);
    ASSERT_TRUE (iterateUntil ([&] { return showing.find ("screen") != std::string::npos; })) << report;

    // The page's rectangle in device pixels, as the page reports it.
    JSCContext* js = jsc_context_new();
    JSCValue* screen = jsc_context_evaluate (js, ("(" + report + ").areas.screen").c_str(), -1);
    auto number = [&] (const char* key) {
        JSCValue* v = jsc_value_object_get_property (screen, key);
        const double n = jsc_value_to_double (v);
        g_object_unref (v);
        return n;
    };
    const double r = s * setting.zoom;
    const int X = int (std::lround (number ("x") * r)), Y = int (std::lround (number ("y") * r));
    const int W = int (std::lround (number ("w") * r)), H = int (std::lround (number ("h") * r));
    g_object_unref (screen);
    g_object_unref (js);

    auto snapshot = [&] {
        // Laid out as GTK would before its next frame.
        gtk_container_check_resize (GTK_CONTAINER (window));
        Shot shot { width * s, height * s, {} };
        cairo_surface_t* image = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, shot.width, shot.height);
        cairo_surface_set_device_scale (image, s, s);
        cairo_t* cr = cairo_create (image);
        gtk_widget_draw (window, cr);
        cairo_destroy (cr);
        cairo_surface_flush (image);
        const int stride = cairo_image_surface_get_stride (image) / 4;
        const auto* data = reinterpret_cast<const std::uint32_t*> (cairo_image_surface_get_data (image));
        for (int y = 0; y < shot.height; ++y)
            shot.pixels.insert (shot.pixels.end(), data + std::ptrdiff_t (y) * stride, data + std::ptrdiff_t (y) * stride + shot.width);
        if (const char* folder = std::getenv ("QUILLMERE_LOOK_SHOTS"))
        {
            char name[64];
            std::snprintf (name, sizeof name, "/placement-scale%d-zoom%.2f.png", setting.scale, setting.zoom);
            cairo_surface_write_to_png (image, (std::string (folder) + name).c_str());
        }
        cairo_surface_destroy (image);
        return shot;
    };
    // The page's own pixels where the native screen should be: all of them
    // until the scene has drawn its first picture, none once it has.
    auto pageInside = [&] (const Shot& shot) {
        int count = 0;
        for (int y = Y; y < Y + H; ++y)
            for (int x = X; x < X + W; ++x)
                count += green (shot.at (x, y)) || white (shot.at (x, y));
        return count;
    };

    // Two of the page's frames drawn.
    evaluate (web, "new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r))), 'ok'");
    Shot shot;
    iterateUntil ([&] {
        shot = snapshot();
        return shot.width >= X + W + 1 && shot.height >= Y + H + 1 && pageInside (shot) == 0;
    });
    ASSERT_LE (X + W + 1, shot.width);
    ASSERT_LE (Y + H + 1, shot.height);

    // The page shows its green where the native screen is not.
    EXPECT_EQ (pageInside (shot), 0) << "device rectangle " << X << "," << Y << " " << W << "x" << H;

    int nativeOutside = 0;
    for (int x = X - 1; x <= X + W; ++x)
        nativeOutside += ! pageColoured (shot.at (x, Y - 1)) + ! pageColoured (shot.at (x, Y + H));
    for (int y = Y; y < Y + H; ++y)
        nativeOutside += ! pageColoured (shot.at (X - 1, y)) + ! pageColoured (shot.at (X + W, y));
    EXPECT_EQ (nativeOutside, 0) << "device rectangle " << X << "," << Y << " " << W << "x" << H;

    scene.reset();
    gtk_widget_destroy (window);
}

INSTANTIATE_TEST_SUITE_P (Displays, NativePlacement,
                          testing::Values (Setting { 1, 1.0 }, Setting { 2, 1.0 }, Setting { 1, 1.25 }, Setting { 1, 1.5 },
                                           Setting { 2, 1.25 }),
                          [] (const testing::TestParamInfo<Setting>& info) {
                              return "scale" + std::to_string (info.param.scale) + "_zoom"
                                     + std::to_string (int (std::lround (info.param.zoom * 100)));
                          });
} // namespace

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    if (testing::GTEST_FLAG (list_tests))
        return RUN_ALL_TESTS();
    XvfbSession display;
    if (! display.start() || ! gtk_init_check (&argc, &argv))
    {
        std::fprintf (stderr, "no X server for the placement test\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
