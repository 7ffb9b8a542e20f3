// The look test: the moving pictures drawn by the page's own renderers on the
// browser's canvases (WebKitGTK, as the page draws them) and on the helper's
// cairo canvases (as the helper draws them), fed the same recorded frames at
// the same steps, compared image for image at the three window sizes, both
// skins, all four consoles, on both pages. Runs under an X server of its own.
// QUILLMERE_LOOK_SHOTS=folder also writes each pair side by side as PNG.
#include "editor/webview/helper/CanvasText.h"
#include "editor/webview/helper/SceneScript.h"
#include "tests/webview/XvfbSession.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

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

struct Image
{
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};

// The page's renderers in a web view, on the browser's canvases.
class WebRun
{
public:
    WebRun()
    {
        WebKitSettings* settings = webkit_settings_new();
        webkit_settings_set_hardware_acceleration_policy (settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        web = WEBKIT_WEB_VIEW (g_object_new (WEBKIT_TYPE_WEB_VIEW, "settings", settings, nullptr));
        g_object_unref (settings);
        window = gtk_offscreen_window_new();
        gtk_container_add (GTK_CONTAINER (window), GTK_WIDGET (web));
        gtk_widget_show_all (window);

        bool loaded = false;
        g_signal_connect (web, "load-changed", G_CALLBACK (+[] (WebKitWebView*, WebKitLoadEvent e, gpointer flag) {
                              if (e == WEBKIT_LOAD_FINISHED)
                                  *static_cast<bool*> (flag) = true;
                          }),
                          &loaded);
        webkit_web_view_load_html (web, "<!doctype html><html><body></body></html>", "quillmere-look://test/");
        ready = iterateUntil ([&] { return loaded; });
        g_signal_handlers_disconnect_by_data (web, &loaded);
    }

    ~WebRun() { gtk_widget_destroy (window); }

    // The script's value as text; "" when it threw or gave no text.
    std::string evaluate (const std::string& script)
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
                GError* error = nullptr;
                JSCValue* value = webkit_web_view_evaluate_javascript_finish (WEBKIT_WEB_VIEW (object), result, &error);
                if (value != nullptr && jsc_value_is_string (value))
                {
                    gchar* text = jsc_value_to_string (value);
                    a->text = text;
                    g_free (text);
                }
                if (error != nullptr)
                {
                    ADD_FAILURE() << "script failed: " << error->message;
                    g_error_free (error);
                }
                if (value != nullptr)
                    g_object_unref (value);
                a->done = true;
            },
            &answer);
        iterateUntil ([&] { return answer.done; });
        return answer.text;
    }

    // Awaits an async function body, as the page would.
    bool await (const std::string& body, const std::string& argument)
    {
        bool done = false, ok = false;
        GVariantDict arguments;
        g_variant_dict_init (&arguments, nullptr);
        g_variant_dict_insert (&arguments, "argument", "s", argument.c_str());
        struct State
        {
            bool* done;
            bool* ok;
        } state { &done, &ok };
        webkit_web_view_call_async_javascript_function (
            web, body.c_str(), gssize (body.size()), g_variant_dict_end (&arguments), nullptr, nullptr, nullptr,
            [] (GObject* object, GAsyncResult* result, gpointer data) {
                auto* s = static_cast<State*> (data);
                GError* error = nullptr;
                JSCValue* value = webkit_web_view_call_async_javascript_function_finish (WEBKIT_WEB_VIEW (object), result, &error);
                *s->ok = error == nullptr;
                if (error != nullptr)
                {
                    ADD_FAILURE() << "async script failed: " << error->message;
                    g_error_free (error);
                }
                if (value != nullptr)
                    g_object_unref (value);
                *s->done = true;
            },
            &state);
        iterateUntil ([&] { return done; });
        return ok;
    }

    bool ready = false;

private:
    GtkWidget* window = nullptr;
    WebKitWebView* web = nullptr;
};

std::string quoted (const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string ("\\'") : std::string (1, c);
    return out + "'";
}

struct Placed
{
    int id = 0, x = 0, y = 0, w = 0, h = 0;
    bool shown = false;
};

// {"screen":{"id":1,"x":..,"y":..,"w":..,"h":..,"shown":true},...} as the run reports it.
std::map<std::string, Placed> parsePlaced (const std::string& json)
{
    std::map<std::string, Placed> placed;
    JSCContext* context = jsc_context_new();
    JSCValue* value = jsc_value_new_from_json (context, json.c_str());
    if (value != nullptr && jsc_value_is_object (value))
    {
        gchar** names = jsc_value_object_enumerate_properties (value);
        for (gchar** name = names; name != nullptr && *name != nullptr; ++name)
        {
            JSCValue* entry = jsc_value_object_get_property (value, *name);
            auto number = [entry] (const char* key) {
                JSCValue* v = jsc_value_object_get_property (entry, key);
                const int n = v != nullptr && jsc_value_is_number (v) ? jsc_value_to_int32 (v) : 0;
                if (v != nullptr)
                    g_object_unref (v);
                return n;
            };
            JSCValue* shown = jsc_value_object_get_property (entry, "shown");
            placed[*name] = { number ("id"), number ("x"), number ("y"), number ("w"), number ("h"),
                              shown != nullptr && jsc_value_to_boolean (shown) };
            if (shown != nullptr)
                g_object_unref (shown);
            g_object_unref (entry);
        }
        g_strfreev (names);
    }
    if (value != nullptr)
        g_object_unref (value);
    g_object_unref (context);
    return placed;
}

// What a viewer sees: the picture over the grey the comparison stands on.
std::uint8_t shown (std::uint8_t c, std::uint8_t a)
{
    return std::uint8_t ((c * a + 0x80 * (255 - a) + 127) / 255);
}

struct Difference
{
    int largest = 0;   // per channel, 0..255
    int changed = 0;   // pixels that differ at all
    int beyond = 0;    // pixels that differ by more than the allowance
    double mean = 0.0; // the mean of each pixel's largest channel difference
    int marked = 0;    // pixels that differ by more than 32, plainly seen
};

// Pixels left out of a comparison (nullptr: none).
using Mask = std::vector<bool>;

Difference compare (const Image& a, const Image& b, int tolerance, const Mask* skip = nullptr)
{
    Difference d;
    int counted = 0;
    for (std::size_t p = 0; p + 3 < a.rgba.size() && p + 3 < b.rgba.size(); p += 4)
    {
        if (skip != nullptr && (*skip)[p / 4])
            continue;
        int worst = 0;
        for (int c = 0; c < 3; ++c)
            worst = std::max (worst, std::abs (shown (a.rgba[p + c], a.rgba[p + 3]) - shown (b.rgba[p + c], b.rgba[p + 3])));
        d.largest = std::max (d.largest, worst);
        d.mean += worst;
        ++counted;
        d.changed += worst > 0;
        d.beyond += worst > tolerance;
        d.marked += worst > 32;
    }
    d.mean = counted > 0 ? d.mean / counted : 0.0;
    return d;
}

// The rows and columns of the screen where a device pixel's centre falls
// exactly on the edge between two console pixels: there the browser's canvas
// picks the console pixel by its single-precision rounding, which differs
// between a picture drawn whole and one drawn in parts; the helper picks the
// one before the edge always.
Mask screenTies (int W, int H, int console)
{
    static const int widths[] = { 160, 256, 256, 320 }, heights[] = { 144, 240, 224, 240 };
    const int q = widths[console], J = heights[console];
    const double s = std::min (double (W) / q, double (H) / J);
    const int w = std::min (W, int (std::lround (q * s))), h = std::min (H, int (std::lround (J * s)));
    const int ox = int (std::lround ((W - w) / 2.0)), oy = int (std::lround ((H - h) / 2.0));
    auto tie = [] (int pixel, int origin, int size, int drawn) {
        const double at = (pixel + 0.5 - origin) * size / drawn;
        return std::fabs (at - std::round (at)) < 1.0e-7;
    };
    Mask mask (std::size_t (W) * std::size_t (H), false);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            mask[std::size_t (y * W + x)] = tie (x, ox, q, w) || tie (y, oy, J, h);
    return mask;
}

struct Config
{
    std::string size, skin, page;
    int console = 0;

    std::string json() const
    {
        return "{\"size\":\"" + size + "\",\"skin\":\"" + skin + "\",\"page\":\"" + page + "\",\"console\":" + std::to_string (console) + "}";
    }

    std::string name() const { return size + "-" + skin + "-" + std::to_string (console) + "-" + page; }
};

void PrintTo (const Config& c, std::ostream* os)
{
    *os << c.name();
}

// Steps at which the pictures are compared: idle, hits, a tear, a blackout,
// echo ghosts with snow and glow, and quiet again.
constexpr int snapshots[] = { 8, 27, 37, 56, 70, 95 };

// Per pixel, the most any channel may differ; per image, the mean of that
// difference and the share of pixels that differ plainly (by more than 32).
struct Allowance
{
    int perPixel;
    double mean;
    double plainShare;
};

Allowance allowanceFor (const std::string& area, int console, bool blending)
{
    if (area == "screen")
    {
        // DISC 32's mountains are antialiased triangles in the scene itself,
        // which the two rasterisers edge differently before it is scaled up.
        if (console == 3)
            return { 64, 4.0, 0.001 };
        // Echo ghosts, glow and snow blend in 8 bits, rounded apart by up to
        // 2 a blend, and the ghost blends again every frame.
        if (blending)
            return { 16, 4.0, 0.0 };
        // Pixel art on whole pixels: only the glass's gradients (and POCKET 4's
        // LCD grid) over it step apart, by up to 2.
        return { 2, 1.5, 0.0 };
    }
    // Segment edges on half pixels and the readouts' text are antialiased,
    // and the two rasterisers cover an edge's pixels differently.
    if (area == "meterIn" || area == "meterOut")
        return { 48, 1.0, 0.002 };
    // The trace is an antialiased stroke and the resting note antialiased text.
    if (area == "scope")
        return { 128, 1.5, 0.015 };
    // Strokes, rounded wells, cells at fractional places and captions are
    // antialiased; captions weigh a little lighter here.
    return { 128, 5.0, 0.06 };
}

void writeSideBySide (const std::string& folder, const std::string& name, int width, int height,
                      const std::map<std::string, Placed>& placed, const std::map<std::string, Image>& web,
                      const std::map<std::string, Image>& native)
{
    cairo_surface_t* board = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, 2 * width + 8, height);
    cairo_t* cr = cairo_create (board);
    cairo_set_source_rgb (cr, 0.5, 0.5, 0.5);
    cairo_paint (cr);
    cairo_set_source_rgb (cr, 0.1, 0.1, 0.1);
    cairo_rectangle (cr, width, 0, 8, height);
    cairo_fill (cr);
    for (int side = 0; side < 2; ++side)
    {
        for (const auto& [area, at] : placed)
        {
            const auto& images = side == 0 ? web : native;
            auto it = images.find (area);
            if (it == images.end() || it->second.width == 0)
                continue;
            const Image& image = it->second;
            cairo_surface_t* picture = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, image.width, image.height);
            auto* data = reinterpret_cast<std::uint32_t*> (cairo_image_surface_get_data (picture));
            const int stride = cairo_image_surface_get_stride (picture) / 4;
            for (int y = 0; y < image.height; ++y)
                for (int x = 0; x < image.width; ++x)
                {
                    const std::uint8_t* p = &image.rgba[std::size_t (4 * (y * image.width + x))];
                    auto pre = [&] (int c) { return std::uint32_t ((p[c] * p[3] + 127) / 255); };
                    data[y * stride + x] = (std::uint32_t (p[3]) << 24) | (pre (0) << 16) | (pre (1) << 8) | pre (2);
                }
            cairo_surface_mark_dirty (picture);
            cairo_set_source_surface (cr, picture, at.x + side * (width + 8), at.y);
            cairo_paint (cr);
            cairo_surface_destroy (picture);
        }
    }
    cairo_destroy (cr);
    cairo_surface_write_to_png (board, (folder + "/" + name + ".png").c_str());
    cairo_surface_destroy (board);
}

class NativeLook : public testing::TestWithParam<Config>
{
protected:
    static void SetUpTestSuite()
    {
        bundle = new std::string (readFile (QUILLMERE_LOOK_BUNDLE));
        font = new std::string (readFile (QUILLMERE_LOOK_FONT));
        text = new CanvasText();
        text->addFace ("IBM Plex Mono", 400, reinterpret_cast<const unsigned char*> (font->data()), font->size());
        web = new WebRun();
        ASSERT_TRUE (web->ready);
        web->evaluate (*bundle + "\n;'loaded'");
        gchar* fontBase64 = g_base64_encode (reinterpret_cast<const guchar*> (font->data()), font->size());
        ASSERT_TRUE (web->await ("return await QuillmereLook.loadFont('IBM Plex Mono', 400, argument);", fontBase64));
        g_free (fontBase64);
    }

    static void TearDownTestSuite()
    {
        delete web;
        delete text;
        delete font;
        delete bundle;
    }

    static std::string* bundle;
    static std::string* font;
    static CanvasText* text;
    static WebRun* web;
};

std::string* NativeLook::bundle = nullptr;
std::string* NativeLook::font = nullptr;
CanvasText* NativeLook::text = nullptr;
WebRun* NativeLook::web = nullptr;

TEST_P (NativeLook, BothRenderersDrawTheSamePictures)
{
    const Config config = GetParam();
    SceneScript native (*bundle, "QuillmereLook.createLookRun(host, " + quoted (config.json()) + ")", *text, {});
    ASSERT_TRUE (native.isRunning());
    web->evaluate ("globalThis.run = QuillmereLook.createLookRun(null, " + quoted (config.json()) + "); 'made'");

    const char* shots = std::getenv ("QUILLMERE_LOOK_SHOTS");
    const int width = config.size == "S" ? 900 : config.size == "M" ? 1200
                                                                    : 1600;
    const int height = config.size == "S" ? 570 : config.size == "M" ? 760
                                                                     : 1013;

    for (int step : snapshots)
    {
        const auto webPlaced = parsePlaced (web->evaluate ("run.advance(" + std::to_string (step) + ")"));
        const auto nativePlaced = parsePlaced (native.callForText ("advance", std::to_string (step)));
        ASSERT_EQ (webPlaced.size(), nativePlaced.size());

        std::map<std::string, Image> webImages, nativeImages;
        for (const auto& [area, at] : nativePlaced)
        {
            if (! at.shown)
                continue;
            SCOPED_TRACE (config.name() + " step " + std::to_string (step) + " " + area);
            CanvasSurface* surface = native.canvas (at.id);
            ASSERT_NE (surface, nullptr);

            Image mine { surface->width(), surface->height(), {} };
            mine.rgba.resize (std::size_t (mine.width * mine.height * 4));
            surface->getImageData (0, 0, mine.width, mine.height, mine.rgba.data());

            Image theirs { mine.width, mine.height, {} };
            const auto encoded = web->evaluate ("run.pixels('" + area + "')");
            gsize length = 0;
            guchar* bytes = g_base64_decode (encoded.c_str(), &length);
            theirs.rgba.assign (bytes, bytes + length);
            g_free (bytes);
            ASSERT_EQ (theirs.rgba.size(), mine.rgba.size()) << "the two canvases differ in size";

            const Allowance allowed = allowanceFor (area, config.console, step >= 10 && step < 90);
            const Mask ties = area == "screen" ? screenTies (mine.width, mine.height, config.console) : Mask();
            const Difference d = compare (theirs, mine, allowed.perPixel, area == "screen" ? &ties : nullptr);
            const int pixels = mine.width * mine.height;
            EXPECT_LE (d.largest, allowed.perPixel) << d.beyond << " pixels differ by more than " << allowed.perPixel;
            EXPECT_LE (d.mean, allowed.mean) << "the mean difference";
            EXPECT_LE (d.marked, int (allowed.plainShare * pixels)) << d.marked << " of " << pixels << " pixels differ by more than 32";
            RecordProperty (config.name() + "_" + std::to_string (step) + "_" + area,
                            "largest " + std::to_string (d.largest) + " mean " + std::to_string (d.mean));
            webImages[area] = std::move (theirs);
            nativeImages[area] = std::move (mine);
        }

        if (shots != nullptr && step == 70)
            writeSideBySide (shots, config.name(), width, height, nativePlaced, webImages, nativeImages);
    }
}

std::vector<Config> allConfigs()
{
    std::vector<Config> configs;
    for (const char* size : { "S", "M", "L" })
        for (const char* skin : { "console", "charcoal" })
            for (int console = 0; console < 4; ++console)
                for (const char* page : { "console", "circuit" })
                    configs.push_back ({ size, skin, page, console });
    return configs;
}

INSTANTIATE_TEST_SUITE_P (Looks, NativeLook, testing::ValuesIn (allConfigs()),
                          [] (const testing::TestParamInfo<Config>& info) {
                              std::string name = info.param.name();
                              std::replace (name.begin(), name.end(), '-', '_');
                              return name;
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
        std::fprintf (stderr, "no X server for the look test\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
