#pragma once

// One canvas of the helper's native drawing: a cairo image surface with the
// subset of the 2D canvas's drawing model the page's renderers use. Paths,
// fills, strokes, clips, gradients and text go to cairo. Rectangles of one
// colour on whole device pixels, and images copied or resampled without
// smoothing, are drawn here: each device pixel takes the source pixel under
// its centre (cairo's nearest filter rounds the other way at exact ties),
// and colours blend with the 8-bit arithmetic a browser's raster canvas
// uses. Most of what the pixel screen draws is of that kind. Geometry is
// dropped where cairo cannot draw it or would take far longer than a canvas
// does: coordinates beyond a few million device pixels, transforms that take
// drawing there, strokes and text many canvases wide. A sweep of a whole turn
// or more is one circle. Main thread only.

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CanvasText;

struct PixelRect
{
    int x = 0, y = 0, w = 0, h = 0;

    bool empty() const { return w <= 0 || h <= 0; }
    PixelRect united (const PixelRect& other) const;
    PixelRect intersected (const PixelRect& other) const;
};

enum class Composite
{
    sourceOver,
    lighter,
    copy
};

class CanvasSurface
{
public:
    CanvasSurface() = default;
    ~CanvasSurface();
    CanvasSurface (const CanvasSurface&) = delete;
    CanvasSurface& operator= (const CanvasSurface&) = delete;

    // A new size empties the picture and resets the drawing state, as a canvas does.
    void resize (int width, int height);
    int width() const { return w; }
    int height() const { return h; }
    // Null while the canvas has no pixels.
    cairo_surface_t* surface() const { return image; }
    // Whether cairo refused a drawing for good: then nothing draws until the
    // next new size. The canvas drops what would do that.
    bool broken() const { return cr != nullptr && cairo_status (cr) != CAIRO_STATUS_SUCCESS; }

    void save();
    void restore();
    void setTransform (const double m[6]);
    void transform (const double m[6]);
    void setAlpha (double alpha);
    void setComposite (Composite composite);
    void setSmoothing (bool on);
    // Colours as r, g, b 0..255 and a 0..1.
    void setFillColour (const double rgba[4]);
    void setStrokeColour (const double rgba[4]);
    // kind 0 linear (x0, y0, x1, y1 of coords), 1 radial (x0, y0, r0, x1, y1, r1);
    // stops: count times offset, r, g, b, a.
    void setFillGradient (int kind, const double coords[6], const double* stops, int count);
    void setLine (double width, int join, int cap);

    void beginPath();
    void moveTo (double x, double y);
    void lineTo (double x, double y);
    void closePath();
    void rect (double x, double y, double width, double height);
    void roundRect (double x, double y, double width, double height, double radius);
    void arc (double x, double y, double radius, double start, double end, bool anticlockwise);
    void fill();
    void stroke();
    void clip();

    void fillRect (double x, double y, double width, double height);
    void clearRect (double x, double y, double width, double height);
    // source rectangle (sx, sy, sw, sh), destination (dx, dy, dw, dh)
    void drawImage (const CanvasSurface& source, const double rects[8]);

    // RGBA bytes, not premultiplied, row by row; pixels outside the canvas
    // read as transparent black and are not written.
    void getImageData (int x, int y, int width, int height, std::uint8_t* rgba) const;
    void putImageData (const std::uint8_t* rgba, int width, int height, int x, int y);

    void fillText (const CanvasText& text, const std::string& font, const std::string& content, double x, double y,
                   const std::string& align, const std::string& baseline);

    // The device pixels drawn on since the last call.
    PixelRect takeDamage();

private:
    struct Paint
    {
        double rgba[4] { 0.0, 0.0, 0.0, 1.0 };
        std::shared_ptr<cairo_pattern_t> gradient;
    };

    struct State
    {
        Paint fill, stroke;
        double alpha = 1.0;
        Composite composite = Composite::sourceOver;
        bool smoothing = true;
        double lineWidth = 1.0;
        int join = 0, cap = 0;
        cairo_matrix_t matrix {};
        // The clip as whole device pixels, while it is one rectangle.
        bool clipIsRect = true;
        PixelRect clipRect;
    };

    bool ready() const { return cr != nullptr; }
    PixelRect whole() const { return { 0, 0, w, h }; }
    void damage (const PixelRect& r) { dirty = dirty.united (r.intersected (whole())); }
    PixelRect deviceBounds (double x, double y, double width, double height) const;
    // Whether the box's corners, in device space, lie where the canvas can
    // draw (cairo's coordinates hold about 8 million pixels either way).
    bool withinReach (double x, double y, double width, double height) const;
    void setSource (const Paint& paint);
    void paintCurrentPath (const Paint& paint, bool strokeIt);
    // Keeps the canvas's path across a drawing that uses cairo's own.
    template <typename Draw>
    void asideFromPath (Draw&& draw);
    // Whole-pixel drawing done here rather than by cairo: a rectangle of one
    // colour, an image copied or resampled without smoothing. False when the
    // drawing is not of that kind (cairo then draws it).
    bool fillWholePixels (double x, double y, double width, double height);
    bool copyWholePixels (const CanvasSurface& source, const double rects[8]);

    int w = 0, h = 0;
    cairo_surface_t* image = nullptr;
    cairo_t* cr = nullptr;
    State state;
    std::vector<State> stack;
    bool pathEmpty = true;
    PixelRect dirty;
    // Rows and columns of the whole-pixel drawing, kept across drawings.
    std::vector<std::uint32_t> scratch;
    std::vector<int> columns;
};
