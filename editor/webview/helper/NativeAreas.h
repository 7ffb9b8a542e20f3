#pragma once

// The child areas of one view's plug where the helper draws the moving
// pictures: drawing areas in an overlay above the web view, placed on whole
// device pixels over the page's rectangles, clipped to the page's rounded
// corners, and passing every input through to the page. Each shows a canvas
// of the view's scene, one canvas pixel to a device pixel, and is redrawn
// only where its picture changed. Places come in device pixels; GTK lays
// the areas out in logical ones (a device pixel is 1/scale of one), so an
// area takes the logical pixels its device rectangle touches and draws only
// inside that rectangle. Main thread only.

#include "CanvasSurface.h"

#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class NativeAreas
{
public:
    // canvasOf finds the canvas an area shows.
    NativeAreas (GtkWidget* web, std::function<CanvasSurface*(int id)> canvasOf);
    ~NativeAreas();
    NativeAreas (const NativeAreas&) = delete;
    NativeAreas& operator= (const NativeAreas&) = delete;

    // What goes into the plug in place of the web view.
    GtkWidget* top() const { return overlay; }

    // A device rectangle; one beyond the bounds below is hidden.
    void place (const std::string& name, int canvas, int x, int y, int w, int h, bool shown, const double radii[8]);
    static constexpr int maxPlace = 1 << 20;
    static constexpr int maxSize = 16384;
    // The zoom WebKitGTK gives its pages: the screen's font resolution
    // (Xft/DPI, times GDK_DPI_SCALE) against CSS's 96 dots an inch.
    static double textZoom();
    // GTK's window scale the places are given at.
    void setScale (int deviceScale);
    // Called with the names of the areas on screen ("screen,meterIn"), when they change.
    void onShowing (std::function<void (const std::string&)> fn) { showingChanged = std::move (fn); }
    // Redraws the parts of the shown areas whose canvases changed.
    void present();
    void hideAll();
    // While the page is veiled (a new document not yet drawn), its areas
    // stay hidden; they show again once it is not. A new view starts veiled.
    void setVeiled (bool veiled);

private:
    struct Area;
    static gboolean childPosition (GtkOverlay*, GtkWidget* child, GdkRectangle* allocation, gpointer self);
    static gboolean drawArea (GtkWidget* widget, cairo_t* cr, gpointer area);
    static void forget (GtkWidget*, gpointer self);
    void layOut (Area& area);
    void tellShowing();

    GtkWidget* overlay = nullptr;
    std::function<CanvasSurface*(int)> canvasOf;
    std::map<std::string, std::unique_ptr<Area>> areas;
    bool veiled = true;
    int scale = 1;
    std::function<void (const std::string&)> showingChanged;
    std::string showing;
};
