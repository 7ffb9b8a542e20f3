/*
 * Each named area is a pass-through drawing area in an overlay that also holds the web view. place
 * creates it on first use, stores its device rectangle and clamped corner radii, and derives the
 * logical rectangle that childPosition gives GTK at layout. drawArea paints the area's canvas
 * clipped to that rectangle, while present compares each damaged canvas with a kept copy of the
 * last picture and queues a redraw only around what differs. An area shows only when its own shown
 * flag is set and the shared veiled flag is not, and tellShowing reports the names of those on
 * screen only when that list changes. The destroy handler clears every widget pointer, after which
 * place, present and the destructor leave those widgets alone.
 */
#include "NativeAreas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

struct NativeAreas::Area
{
    // Lets the static draw callback reach the scale, the veiled flag and canvasOf.
    NativeAreas* owner = nullptr;
    GtkWidget* widget = nullptr;
    int canvas = 0;
    // Where the page's rectangle is, in device pixels, and the logical
    // pixels GTK gives the area around it.
    GdkRectangle device {};
    GdkRectangle rect {};
    bool shown = false;
    // Ordered as roundedRect takes them; even entries are clamped to the width and odd ones to the
    // height.
    double radii[8] {};
    // The picture last put on screen, to find what changed.
    std::vector<std::uint32_t> shownPixels;
    // The size shownPixels was filled for, kept row by row with no stride.
    int shownWidth = 0, shownHeight = 0;
};

NativeAreas::NativeAreas (GtkWidget* web, std::function<CanvasSurface*(int)> canvasFinder)
    : canvasOf (std::move (canvasFinder))
{
    overlay = gtk_overlay_new();
    // The floating reference is sunk, so the overlay lives until the destructor's unref even after
    // the plug lets it go.
    g_object_ref_sink (overlay);
    gtk_container_add (GTK_CONTAINER (overlay), web);
    g_signal_connect (overlay, "get-child-position", G_CALLBACK (childPosition), this);
    g_signal_connect (overlay, "destroy", G_CALLBACK (forget), this);
    gtk_widget_show (overlay);
}

NativeAreas::~NativeAreas()
{
    if (overlay != nullptr)
    {
        // These handlers carry pointers to this object and its areas, so they are cut before the
        // last reference goes.
        g_signal_handlers_disconnect_by_data (overlay, this);
        for (auto& [name, area] : areas)
            if (area->widget != nullptr)
                g_signal_handlers_disconnect_by_data (area->widget, area.get());
        g_object_unref (overlay);
    }
}

// The plug, and the overlay in it, may go with the host's windows first.
void NativeAreas::forget (GtkWidget*, gpointer self)
{
    auto* areasOf = static_cast<NativeAreas*> (self);
    // Only the widget pointers are cleared; the areas stay in the map, so a later place for a
    // known name returns early.
    for (auto& [name, area] : areasOf->areas)
        area->widget = nullptr;
}

gboolean NativeAreas::childPosition (GtkOverlay*, GtkWidget* child, GdkRectangle* allocation, gpointer self)
{
    // An area's widget gets its stored logical rectangle; for any other child, FALSE leaves the
    // placing to GTK.
    for (auto& [name, area] : static_cast<NativeAreas*> (self)->areas)
    {
        if (area->widget == child)
        {
            *allocation = area->rect;
            return TRUE;
        }
    }
    return FALSE;
}

namespace
{
// A rectangle with elliptical corners: top left, top right, bottom right,
// bottom left, each as its x and y radius.
void roundedRect (cairo_t* cr, double w, double h, const double r[8])
{
    // A unit quarter circle scaled by rx and ry gives an elliptical corner. Example: with w 100,
    // r[2] 4 and r[3] 2, the top right arc is centred at (96, 2) and runs from (96, 0) to (100,
    // 2).
    auto corner = [cr] (double cx, double cy, double rx, double ry, double from) {
        // A square corner: its centre is the corner itself.
        if (rx <= 0.0 || ry <= 0.0)
        {
            cairo_line_to (cr, cx, cy);
            return;
        }
        // Save and restore confine the ellipse's scale to this arc and keep it off the lines drawn
        // after it.
        cairo_save (cr);
        cairo_translate (cr, cx, cy);
        cairo_scale (cr, rx, ry);
        cairo_arc (cr, 0.0, 0.0, 1.0, from, from + M_PI / 2.0);
        cairo_restore (cr);
    };
    cairo_new_path (cr);
    cairo_move_to (cr, r[0], 0.0);
    cairo_line_to (cr, w - r[2], 0.0);
    corner (w - r[2], r[3], r[2], r[3], -M_PI / 2.0);
    cairo_line_to (cr, w, h - r[5]);
    corner (w - r[4], h - r[5], r[4], r[5], 0.0);
    cairo_line_to (cr, r[6], h);
    corner (r[6], h - r[7], r[6], r[7], M_PI / 2.0);
    cairo_line_to (cr, 0.0, r[1]);
    corner (r[0], r[1], r[0], r[1], M_PI);
    cairo_close_path (cr);
}
} // namespace

gboolean NativeAreas::drawArea (GtkWidget*, cairo_t* cr, gpointer data)
{
    auto* area = static_cast<Area*> (data);
    // Hidden in the frame it is told, whenever GTK next lays the areas out.
    if (! area->shown || area->owner->veiled)
        return TRUE;
    CanvasSurface* canvas = area->owner->canvasOf (area->canvas);
    if (canvas == nullptr || canvas->surface() == nullptr)
        return TRUE;

    // Device pixels from here on, the page's rectangle at the origin.
    const int s = area->owner->scale;
    // Example at scale 2: device.x 5 gives rect.x 2 (device 4), so the translation is 1 and the
    // canvas origin lands on device pixel 5.
    cairo_scale (cr, 1.0 / s, 1.0 / s);
    cairo_translate (cr, area->device.x - area->rect.x * s, area->device.y - area->rect.y * s);
    bool rounded = false;
    for (double r : area->radii)
        rounded = rounded || r > 0.0;
    if (rounded)
        roundedRect (cr, area->device.width, area->device.height, area->radii);
    else
        cairo_rectangle (cr, 0.0, 0.0, area->device.width, area->device.height);
    cairo_clip (cr);
    cairo_surface_flush (canvas->surface());
    cairo_set_source_surface (cr, canvas->surface(), 0.0, 0.0);
    // Nearest filtering keeps each canvas pixel on exactly one device pixel, with no blending.
    cairo_pattern_set_filter (cairo_get_source (cr), CAIRO_FILTER_NEAREST);
    cairo_paint (cr);
    return TRUE;
}

namespace
{
// Floors for negatives too: -3 and 2 give -2, where integer division gives -1.
int floorDiv (int a, int b)
{
    return int (std::floor (double (a) / b));
}

// Takes the right or bottom edge as a long long, so x + width is summed without int overflow.
int ceilDiv (long long a, int b)
{
    return int (std::ceil (double (a) / b));
}
} // namespace

// The logical pixels that hold the device rectangle.
void NativeAreas::layOut (Area& area)
{
    // Example at scale 2: device x 3, width 4 gives logical x 1 and width ceil(7/2) - 1 = 3,
    // covering device pixels 2 to 8.
    const GdkRectangle& d = area.device;
    const int x = floorDiv (d.x, scale), y = floorDiv (d.y, scale);
    area.rect = { x, y, ceilDiv ((long long) d.x + d.width, scale) - x, ceilDiv ((long long) d.y + d.height, scale) - y };
}

double NativeAreas::textZoom()
{
    GdkScreen* screen = gdk_screen_get_default();
    const double dpi = screen != nullptr ? gdk_screen_get_resolution (screen) : -1.0;
    // A resolution GDK does not know reads as -1 and gives 1.0; 144 gives 1.5.
    return dpi > 0.0 ? dpi / 96.0 : 1.0;
}

void NativeAreas::setScale (int deviceScale)
{
    // Values below 1 and the current scale change nothing.
    if (deviceScale < 1 || deviceScale == scale)
        return;
    scale = deviceScale;
    for (auto& [name, area] : areas)
    {
        layOut (*area);
        // Logical rectangles depend on the scale, so every area is laid out again and draws its
        // whole picture on the next present.
        area->shownPixels.clear();
        if (area->widget != nullptr)
            gtk_widget_queue_draw (area->widget);
    }
    gtk_widget_queue_allocate (overlay);
}

void NativeAreas::tellShowing()
{
    std::string names;
    // Names come in the map's sorted order, joined by commas.
    for (auto& [name, area] : areas)
        if (area->shown && ! veiled && area->widget != nullptr)
            names += (names.empty() ? "" : ",") + name;
    // The callback hears only changes, so an empty list before anything has shown is not sent.
    if (names == showing)
        return;
    showing = names;
    if (showingChanged)
        showingChanged (showing);
}

void NativeAreas::place (const std::string& name, int canvas, int x, int y, int w, int h, bool shown, const double radii[8])
{
    // The map slot is made empty for a new name and filled once with a widget that passes input
    // through to the page.
    auto& slot = areas[name];
    if (! slot)
    {
        slot = std::make_unique<Area>();
        slot->owner = this;
        slot->widget = gtk_drawing_area_new();
        gtk_widget_set_has_window (slot->widget, FALSE);
        g_signal_connect (slot->widget, "draw", G_CALLBACK (drawArea), slot.get());
        gtk_overlay_add_overlay (GTK_OVERLAY (overlay), slot->widget);
        gtk_overlay_set_overlay_pass_through (GTK_OVERLAY (overlay), slot->widget, TRUE);
    }
    Area& area = *slot;
    if (area.widget == nullptr)
        return;

    // A rectangle out of bounds keeps the previous one and hides the area; w 0, for one, hides it
    // where it was.
    const bool inBounds = std::abs (x) <= maxPlace && std::abs (y) <= maxPlace && w > 0 && h > 0 && w <= maxSize && h <= maxSize;
    const GdkRectangle device = inBounds ? GdkRectangle { x, y, w, h } : area.device;
    const bool moved = device.x != area.device.x || device.y != area.device.y || device.width != area.device.width
                       || device.height != area.device.height;
    const bool visible = shown && inBounds;
    // Corners no larger than the area, none for a radius that is not a number.
    double corners[8];
    for (int i = 0; i < 8; ++i)
        corners[i] = std::isfinite (radii[i]) ? std::clamp (radii[i], 0.0, double (i % 2 == 0 ? device.width : device.height)) : 0.0;
    const bool reshaped = std::memcmp (corners, area.radii, sizeof area.radii) != 0;
    area.canvas = canvas;
    area.device = device;
    layOut (area);
    std::copy (corners, corners + 8, area.radii);

    if (visible != area.shown)
    {
        area.shown = visible;
        // The widget shows only when the page is not veiled as well; a cleared copy makes the next
        // present draw the whole picture.
        gtk_widget_set_visible (area.widget, visible && ! veiled);
        area.shownPixels.clear();
        // Hidden at once: the draw skips it until GTK hides the widget.
        gtk_widget_queue_draw (area.widget);
    }
    // Only a moved area makes GTK lay the overlay out again.
    if (moved)
        gtk_widget_queue_allocate (overlay);
    if (visible && (moved || reshaped))
        gtk_widget_queue_draw (area.widget);
    tellShowing();
}

void NativeAreas::present()
{
    for (auto& [name, slot] : areas)
    {
        Area& area = *slot;
        CanvasSurface* canvas = canvasOf (area.canvas);
        if (canvas == nullptr)
            continue;
        // Damage is taken even from areas that are then skipped, so changes made while hidden are
        // dropped; showing again clears shownPixels and draws all.
        const PixelRect damage = canvas->takeDamage();
        if (veiled || ! area.shown || area.widget == nullptr || damage.empty() || canvas->surface() == nullptr)
            continue;

        cairo_surface_t* surface = canvas->surface();
        cairo_surface_flush (surface);
        const int w = canvas->width(), h = canvas->height();
        // The stride in bytes over four gives it in 32-bit pixels.
        const int stride = cairo_image_surface_get_stride (surface) / 4;
        const auto* pixels = reinterpret_cast<const std::uint32_t*> (cairo_image_surface_get_data (surface));

        PixelRect changed;
        // A first present or a new canvas size copies the whole canvas and marks all of it
        // changed.
        if (area.shownWidth != w || area.shownHeight != h || area.shownPixels.empty())
        {
            area.shownPixels.assign (std::size_t (w) * std::size_t (h), 0);
            area.shownWidth = w;
            area.shownHeight = h;
            changed = { 0, 0, w, h };
            for (int j = 0; j < h; ++j)
                std::memcpy (&area.shownPixels[std::size_t (j) * std::size_t (w)], pixels + std::ptrdiff_t (j) * stride, std::size_t (w) * 4);
        }
        else
        {
            // Only what differs from the picture on screen is drawn again.
            const PixelRect look = damage.intersected ({ 0, 0, w, h });
            int x0 = w, x1 = 0, y0 = h, y1 = 0;
            for (int j = look.y; j < look.y + look.h; ++j)
            {
                const std::uint32_t* now = pixels + std::ptrdiff_t (j) * stride;
                std::uint32_t* was = &area.shownPixels[std::size_t (j) * std::size_t (w)];
                // Each damaged row is narrowed from both ends; when a finds a differing pixel, the
                // backward scan stops there at the latest.
                int a = look.x, b = look.x + look.w - 1;
                while (a <= b && now[a] == was[a])
                    ++a;
                if (a > b)
                    continue;
                while (now[b] == was[b])
                    --b;
                std::memcpy (was + a, now + a, std::size_t (b - a + 1) * 4);
                x0 = std::min (x0, a);
                x1 = std::max (x1, b + 1);
                y0 = std::min (y0, j);
                y1 = j + 1;
            }
            // Rows that all matched leave x1 at 0, and nothing is redrawn.
            if (x1 > x0)
                changed = { x0, y0, x1 - x0, y1 - y0 };
        }
        if (! changed.empty())
        {
            // Canvas pixels are device pixels from the page's rectangle on.
            const int left = area.device.x - area.rect.x * scale + changed.x;
            const int top = area.device.y - area.rect.y * scale + changed.y;
            // Example at scale 2: left 5, width 3 give logical x 2 and width ceil(8/2) - 2 = 2.
            const int x = floorDiv (left, scale), y = floorDiv (top, scale);
            gtk_widget_queue_draw_area (area.widget, x, y, ceilDiv (left + changed.w, scale) - x, ceilDiv (top + changed.h, scale) - y);
        }
    }
}

void NativeAreas::hideAll()
{
    for (auto& [name, area] : areas)
    {
        // Device rectangles are kept, so a later place with shown set brings the area back where
        // it was.
        area->shown = false;
        area->shownPixels.clear();
        if (area->widget != nullptr)
            gtk_widget_hide (area->widget);
    }
    tellShowing();
}

void NativeAreas::setVeiled (bool shouldBeVeiled)
{
    if (veiled == shouldBeVeiled)
        return;
    veiled = shouldBeVeiled;
    for (auto& [name, area] : areas)
    {
        // Only areas the page marked shown change visibility with the veil.
        if (area->widget == nullptr || ! area->shown)
            continue;
        // Shown again, an area draws its whole picture.
        area->shownPixels.clear();
        gtk_widget_set_visible (area->widget, ! veiled);
    }
    tellShowing();
}
