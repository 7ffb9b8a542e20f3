#include "CanvasSurface.h"

#include "CanvasText.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <immintrin.h>

// Edges are summed in 64 bits: a rectangle may come from the script with
// any position and size an int holds.
PixelRect PixelRect::united (const PixelRect& o) const
{
    if (empty())
        return o;
    if (o.empty())
        return *this;
    const std::int64_t x0 = std::min (x, o.x), y0 = std::min (y, o.y);
    const std::int64_t x1 = std::max (std::int64_t (x) + w, std::int64_t (o.x) + o.w);
    const std::int64_t y1 = std::max (std::int64_t (y) + h, std::int64_t (o.y) + o.h);
    const std::int64_t most = std::numeric_limits<int>::max();
    return { int (x0), int (y0), int (std::min (x1 - x0, most)), int (std::min (y1 - y0, most)) };
}

PixelRect PixelRect::intersected (const PixelRect& o) const
{
    const int x0 = std::max (x, o.x), y0 = std::max (y, o.y);
    const std::int64_t x1 = std::min (std::int64_t (x) + w, std::int64_t (o.x) + o.w);
    const std::int64_t y1 = std::min (std::int64_t (y) + h, std::int64_t (o.y) + o.h);
    // Within the narrower of the two, so the size fits an int.
    return x1 > x0 && y1 > y0 ? PixelRect { x0, y0, int (x1 - x0), int (y1 - y0) } : PixelRect {};
}

namespace
{
cairo_operator_t toCairo (Composite c)
{
    switch (c)
    {
        case Composite::lighter:
            return CAIRO_OPERATOR_ADD;
        case Composite::copy:
            return CAIRO_OPERATOR_SOURCE;
        case Composite::sourceOver:
            break;
    }
    return CAIRO_OPERATOR_OVER;
}

bool isWhole (double v)
{
    return std::isfinite (v) && v == std::floor (v) && std::fabs (v) < 1.0e7;
}

// How far from the origin geometry may reach, in device pixels: cairo keeps
// coordinates in 24.8 fixed point (about 8.4 million either way), and a
// canvas is at most 16384 pixels wide. Beyond it geometry is dropped, as is
// a transform that would take the canvas there.
constexpr double farthest = 4194304.0;
// The widest stroke and the largest text drawn, in device pixels: beyond a
// few canvases' width their cost grows with their size, their look does not.
constexpr double widestStroke = 32768.0;
constexpr double largestText = 4096.0;
// The most a picture may be shrunk on the device (see drawImage).
constexpr double mostShrunk = 1024.0;

bool inRange (double v)
{
    return std::fabs (v) <= farthest;
}

bool inRange (const cairo_matrix_t& m)
{
    return inRange (m.xx) && inRange (m.xy) && inRange (m.yx) && inRange (m.yy) && inRange (m.x0) && inRange (m.y0);
}

// A transform to draw with: invertible, and neither it nor its inverse out of range.
bool drawable (const cairo_matrix_t& m)
{
    cairo_matrix_t inverse = m;
    return inRange (m) && cairo_matrix_invert (&inverse) == CAIRO_STATUS_SUCCESS && inRange (inverse);
}

// The most the transform stretches a length (its Frobenius norm bounds that).
double stretchOf (const cairo_matrix_t& m)
{
    return std::sqrt (m.xx * m.xx + m.xy * m.xy + m.yx * m.yx + m.yy * m.yy);
}

// A device pixel's position held between -1 and the canvas's far edge plus one.
int clampedPixel (double v, int size)
{
    return v >= -1.0 ? v <= double (size) + 1.0 ? int (v) : size + 1 : -1;
}

// Colours arrive with alpha 0..1; a browser keeps 8 bits of it.
double alphaOf (const double rgba[4])
{
    return std::round (std::clamp (rgba[3], 0.0, 1.0) * 255.0) / 255.0;
}

std::uint32_t* pixelsOf (cairo_surface_t* s)
{
    return reinterpret_cast<std::uint32_t*> (cairo_image_surface_get_data (s));
}

int strideOf (cairo_surface_t* s)
{
    return cairo_image_surface_get_stride (s) / 4;
}
} // namespace

CanvasSurface::~CanvasSurface()
{
    if (cr != nullptr)
        cairo_destroy (cr);
    if (image != nullptr)
        cairo_surface_destroy (image);
}

void CanvasSurface::resize (int width, int height)
{
    if (cr != nullptr)
        cairo_destroy (cr);
    if (image != nullptr)
        cairo_surface_destroy (image);
    cr = nullptr;
    image = nullptr;

    // Far beyond any view; a size that cannot be drawn leaves the canvas empty.
    constexpr int largest = 16384;
    w = width > 0 && width <= largest && height > 0 && height <= largest ? width : 0;
    h = w > 0 ? height : 0;

    state = State();
    cairo_matrix_init_identity (&state.matrix);
    state.clipRect = whole();
    stack.clear();
    pathEmpty = true;
    dirty = whole();

    if (w == 0)
        return;

    image = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status (image) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy (image);
        image = nullptr;
        w = h = 0;
        return;
    }
    cr = cairo_create (image);
}

void CanvasSurface::save()
{
    if (! ready())
        return;
    stack.push_back (state);
    cairo_save (cr);
}

void CanvasSurface::restore()
{
    if (! ready() || stack.empty())
        return;
    state = stack.back();
    stack.pop_back();
    cairo_restore (cr);
    cairo_set_matrix (cr, &state.matrix);
}

void CanvasSurface::setTransform (const double m[6])
{
    cairo_matrix_t matrix;
    cairo_matrix_init (&matrix, m[0], m[1], m[2], m[3], m[4], m[5]);
    if (! ready() || ! drawable (matrix))
        return;
    state.matrix = matrix;
    cairo_set_matrix (cr, &state.matrix);
}

void CanvasSurface::transform (const double m[6])
{
    cairo_matrix_t matrix, product;
    cairo_matrix_init (&matrix, m[0], m[1], m[2], m[3], m[4], m[5]);
    // The new transform first, then the one the canvas had (as cairo_transform).
    cairo_matrix_multiply (&product, &matrix, &state.matrix);
    if (! ready() || ! drawable (product))
        return;
    state.matrix = product;
    cairo_set_matrix (cr, &state.matrix);
}

bool CanvasSurface::withinReach (double x, double y, double width, double height) const
{
    const double xs[4] = { x, x + width, x, x + width }, ys[4] = { y, y, y + height, y + height };
    for (int i = 0; i < 4; ++i)
    {
        double dx = xs[i], dy = ys[i];
        cairo_matrix_transform_point (&state.matrix, &dx, &dy);
        if (! inRange (dx) || ! inRange (dy))
            return false;
    }
    return true;
}

void CanvasSurface::setAlpha (double alpha)
{
    if (std::isfinite (alpha) && alpha >= 0.0 && alpha <= 1.0)
        state.alpha = alpha;
}

void CanvasSurface::setComposite (Composite composite)
{
    state.composite = composite;
}

void CanvasSurface::setSmoothing (bool on)
{
    state.smoothing = on;
}

void CanvasSurface::setFillColour (const double rgba[4])
{
    state.fill = Paint();
    std::copy (rgba, rgba + 4, state.fill.rgba);
}

void CanvasSurface::setStrokeColour (const double rgba[4])
{
    state.stroke = Paint();
    std::copy (rgba, rgba + 4, state.stroke.rgba);
}

void CanvasSurface::setFillGradient (int kind, const double c[6], const double* stops, int count)
{
    for (int i = 0; i < 6; ++i)
        if (! inRange (c[i]))
            return;
    for (int i = 0; i < 5 * count; ++i)
        if (! std::isfinite (stops[i]))
            return;
    if (kind == 1 && (c[2] < 0.0 || c[5] < 0.0))
        return;
    cairo_pattern_t* pattern = kind == 1 ? cairo_pattern_create_radial (c[0], c[1], c[2], c[3], c[4], c[5])
                                         : cairo_pattern_create_linear (c[0], c[1], c[3], c[4]);
    cairo_pattern_set_extend (pattern, CAIRO_EXTEND_PAD);
    for (int i = 0; i < count; ++i)
    {
        const double* s = stops + 5 * i;
        cairo_pattern_add_color_stop_rgba (pattern, std::clamp (s[0], 0.0, 1.0), s[1] / 255.0, s[2] / 255.0,
                                           s[3] / 255.0, alphaOf (s + 1));
    }
    state.fill = Paint();
    state.fill.gradient.reset (pattern, cairo_pattern_destroy);
}

void CanvasSurface::setLine (double width, int join, int cap)
{
    if (width > 0.0 && inRange (width))
        state.lineWidth = width;
    state.join = std::clamp (join, 0, 2);
    state.cap = std::clamp (cap, 0, 2);
}

void CanvasSurface::beginPath()
{
    if (! ready())
        return;
    cairo_new_path (cr);
    pathEmpty = true;
}

void CanvasSurface::moveTo (double x, double y)
{
    if (! ready() || ! withinReach (x, y, 0.0, 0.0))
        return;
    cairo_move_to (cr, x, y);
    pathEmpty = false;
}

void CanvasSurface::lineTo (double x, double y)
{
    if (! ready() || ! withinReach (x, y, 0.0, 0.0))
        return;
    // A line with no current point starts one there, as a canvas does.
    if (cairo_has_current_point (cr))
        cairo_line_to (cr, x, y);
    else
        cairo_move_to (cr, x, y);
    pathEmpty = false;
}

void CanvasSurface::closePath()
{
    if (ready() && ! pathEmpty)
        cairo_close_path (cr);
}

void CanvasSurface::rect (double x, double y, double width, double height)
{
    if (! ready() || ! withinReach (x, y, width, height))
        return;
    cairo_rectangle (cr, x, y, width, height);
    pathEmpty = false;
}

void CanvasSurface::roundRect (double x, double y, double width, double height, double radius)
{
    if (! ready() || ! withinReach (x, y, width, height) || std::isnan (radius))
        return;
    // One radius for every corner, scaled down where two would overlap.
    double r = std::max (0.0, radius);
    const double fit = std::min (std::fabs (width), std::fabs (height)) / 2.0;
    r = std::min (r, fit);
    const double x1 = x + width, y1 = y + height;
    cairo_new_sub_path (cr);
    cairo_move_to (cr, x + r, y);
    cairo_line_to (cr, x1 - r, y);
    cairo_arc (cr, x1 - r, y + r, r, -M_PI / 2.0, 0.0);
    cairo_line_to (cr, x1, y1 - r);
    cairo_arc (cr, x1 - r, y1 - r, r, 0.0, M_PI / 2.0);
    cairo_line_to (cr, x + r, y1);
    cairo_arc (cr, x + r, y1 - r, r, M_PI / 2.0, M_PI);
    cairo_line_to (cr, x, y + r);
    cairo_arc (cr, x + r, y + r, r, M_PI, 3.0 * M_PI / 2.0);
    cairo_close_path (cr);
    cairo_move_to (cr, x, y);
    pathEmpty = false;
}

void CanvasSurface::arc (double x, double y, double radius, double start, double end, bool anticlockwise)
{
    if (! ready() || ! (radius >= 0.0) || ! std::isfinite (start) || ! std::isfinite (end)
        || ! withinReach (x - radius, y - radius, 2.0 * radius, 2.0 * radius))
        return;
    // As on a canvas, a sweep of a whole turn or more is the whole circle
    // (cairo would draw every turn of it), and a shorter one goes the given
    // way round from the start to the end.
    constexpr double turn = 2.0 * M_PI;
    double sweep = anticlockwise ? start - end : end - start;
    if (sweep >= turn)
        sweep = turn;
    else if ((sweep = std::fmod (sweep, turn)) < 0.0)
        sweep += turn;
    start = std::fmod (start, turn);
    if (anticlockwise)
        cairo_arc_negative (cr, x, y, radius, start, start - sweep);
    else
        cairo_arc (cr, x, y, radius, start, start + sweep);
    pathEmpty = false;
}

void CanvasSurface::setSource (const Paint& paint)
{
    cairo_set_operator (cr, toCairo (state.composite));
    if (paint.gradient)
        cairo_set_source (cr, paint.gradient.get());
    else
        cairo_set_source_rgba (cr, paint.rgba[0] / 255.0, paint.rgba[1] / 255.0, paint.rgba[2] / 255.0,
                               alphaOf (paint.rgba) * state.alpha);
}

void CanvasSurface::paintCurrentPath (const Paint& paint, bool strokeIt)
{
    // What the path covers, from the bounds of its points (kept by cairo as
    // the path grows) and, for a stroke, as far as the pen reaches past
    // them: half the width, times the miter limit (cairo's and a canvas's
    // 10) at miter joins or the diagonal at square caps. cairo's own fill
    // and stroke extents would lay the whole path out once more.
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    cairo_path_extents (cr, &x0, &y0, &x1, &y1);
    if (strokeIt)
    {
        if (state.lineWidth * stretchOf (state.matrix) > widestStroke)
            return;
        cairo_set_line_width (cr, state.lineWidth);
        cairo_set_line_join (cr, state.join == 1 ? CAIRO_LINE_JOIN_ROUND : state.join == 2 ? CAIRO_LINE_JOIN_BEVEL
                                                                                           : CAIRO_LINE_JOIN_MITER);
        cairo_set_line_cap (cr, state.cap == 1 ? CAIRO_LINE_CAP_ROUND : state.cap == 2 ? CAIRO_LINE_CAP_SQUARE
                                                                                       : CAIRO_LINE_CAP_BUTT);
        const double reach = state.lineWidth / 2.0 * (state.join == 0 ? 10.0 : state.cap == 2 ? M_SQRT2
                                                                                              : 1.0);
        x0 -= reach;
        y0 -= reach;
        x1 += reach;
        y1 += reach;
    }

    setSource (paint);
    // Strokes are never gradients (setStrokeColour takes colours only).
    if (! strokeIt && paint.gradient && state.alpha < 1.0)
    {
        cairo_save (cr);
        cairo_clip_preserve (cr);
        cairo_paint_with_alpha (cr, state.alpha);
        cairo_restore (cr);
    }
    else if (strokeIt)
    {
        cairo_stroke_preserve (cr);
    }
    else
    {
        cairo_fill_preserve (cr);
    }

    // A pixel more each way for the edges' antialiasing.
    const PixelRect drawn = deviceBounds (x0, y0, x1 - x0, y1 - y0);
    if (! drawn.empty())
        damage ({ drawn.x - 1, drawn.y - 1, drawn.w + 2, drawn.h + 2 });
}

void CanvasSurface::fill()
{
    if (ready() && ! pathEmpty)
        paintCurrentPath (state.fill, false);
}

void CanvasSurface::stroke()
{
    if (ready() && ! pathEmpty)
        paintCurrentPath (state.stroke, true);
}

void CanvasSurface::clip()
{
    if (! ready())
        return;
    cairo_clip_preserve (cr);

    state.clipIsRect = false;
    cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list (cr);
    if (list->status == CAIRO_STATUS_SUCCESS && list->num_rectangles <= 1)
    {
        if (list->num_rectangles == 0)
        {
            state.clipIsRect = true;
            state.clipRect = {};
        }
        else
        {
            const auto& r = list->rectangles[0];
            double x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
            cairo_user_to_device (cr, &x0, &y0);
            cairo_user_to_device (cr, &x1, &y1);
            if (isWhole (x0) && isWhole (y0) && isWhole (x1) && isWhole (y1) && x1 >= x0 && y1 >= y0)
            {
                state.clipIsRect = true;
                state.clipRect = PixelRect { int (x0), int (y0), int (x1 - x0), int (y1 - y0) }.intersected (whole());
            }
        }
    }
    cairo_rectangle_list_destroy (list);
}

template <typename Draw>
void CanvasSurface::asideFromPath (Draw&& draw)
{
    cairo_path_t* kept = pathEmpty ? nullptr : cairo_copy_path (cr);
    cairo_new_path (cr);
    draw();
    cairo_new_path (cr);
    if (kept != nullptr)
    {
        cairo_append_path (cr, kept);
        cairo_path_destroy (kept);
    }
}

PixelRect CanvasSurface::deviceBounds (double x, double y, double width, double height) const
{
    double xs[4] = { x, x + width, x, x + width }, ys[4] = { y, y, y + height, y + height };
    double lo[2] = { 1e18, 1e18 }, hi[2] = { -1e18, -1e18 };
    for (int i = 0; i < 4; ++i)
    {
        cairo_matrix_transform_point (&state.matrix, &xs[i], &ys[i]);
        lo[0] = std::min (lo[0], xs[i]);
        lo[1] = std::min (lo[1], ys[i]);
        hi[0] = std::max (hi[0], xs[i]);
        hi[1] = std::max (hi[1], ys[i]);
    }
    if (! (hi[0] > lo[0] && hi[1] > lo[1]))
        return {};
    const int x0 = clampedPixel (std::floor (lo[0]), w), y0 = clampedPixel (std::floor (lo[1]), h);
    const int x1 = clampedPixel (std::ceil (hi[0]), w), y1 = clampedPixel (std::ceil (hi[1]), h);
    return { x0, y0, x1 - x0, y1 - y0 };
}

void CanvasSurface::fillRect (double x, double y, double width, double height)
{
    if (! ready() || ! (std::fabs (width) > 0.0) || ! (std::fabs (height) > 0.0) || ! withinReach (x, y, width, height))
        return;
    if (fillWholePixels (x, y, width, height))
        return;
    asideFromPath ([&] {
        cairo_rectangle (cr, x, y, width, height);
        setSource (state.fill);
        if (state.fill.gradient && state.alpha < 1.0)
        {
            cairo_save (cr);
            cairo_clip (cr);
            cairo_paint_with_alpha (cr, state.alpha);
            cairo_restore (cr);
        }
        else
        {
            cairo_fill (cr);
        }
    });
    damage (deviceBounds (x, y, width, height));
}

void CanvasSurface::clearRect (double x, double y, double width, double height)
{
    if (! ready() || ! withinReach (x, y, width, height))
        return;
    asideFromPath ([&] {
        cairo_rectangle (cr, x, y, width, height);
        cairo_set_operator (cr, CAIRO_OPERATOR_CLEAR);
        cairo_fill (cr);
    });
    damage (deviceBounds (x, y, width, height));
}

namespace
{
// Every channel of a premultiplied pixel times k / 255, rounded as a
// browser's 8-bit raster pipeline does it ((v + 255) >> 8), two channels at a
// time: no product of two bytes reaches the next lane. k 255 leaves the pixel
// as it is and k 0 makes it 0, so source over destination is
// s + scaled (d, 255 - alpha of s) without a branch; for premultiplied
// colours no channel of that passes 255.
inline std::uint32_t scaled (std::uint32_t p, unsigned k)
{
    const std::uint32_t rb = (((p & 0x00ff00ffu) * k + 0x00ff00ffu) >> 8) & 0x00ff00ffu;
    const std::uint32_t ag = ((((p >> 8) & 0x00ff00ffu) * k + 0x00ff00ffu) >> 8) & 0x00ff00ffu;
    return rb | (ag << 8);
}

// The sum of two pixels, each channel held at 255.
inline std::uint32_t add (std::uint32_t s, std::uint32_t d)
{
    std::uint32_t rb = (s & 0x00ff00ffu) + (d & 0x00ff00ffu);
    std::uint32_t ag = ((s >> 8) & 0x00ff00ffu) + ((d >> 8) & 0x00ff00ffu);
    const std::uint32_t rbOver = rb & 0x01000100u, agOver = ag & 0x01000100u;
    rb = (rb | (rbOver - (rbOver >> 8))) & 0x00ff00ffu;
    ag = (ag | (agOver - (agOver >> 8))) & 0x00ff00ffu;
    return rb | (ag << 8);
}

// blendRow's arithmetic eight pixels at a time, on a processor with AVX2
// (unpacking and packing stay within each half, so pixels keep their order).
// Returns how many pixels it drew.
__attribute__ ((target ("avx2"))) inline __m256i times8 (__m256i v, __m256i k, __m256i full)
{
    return _mm256_srli_epi16 (_mm256_add_epi16 (_mm256_mullo_epi16 (v, k), full), 8);
}

__attribute__ ((target ("avx2"))) inline __m256i over8 (__m256i s, __m256i d, __m256i full)
{
    const __m256i lanes = _mm256_shufflehi_epi16 (_mm256_shufflelo_epi16 (s, _MM_SHUFFLE (3, 3, 3, 3)), _MM_SHUFFLE (3, 3, 3, 3));
    return _mm256_add_epi16 (s, times8 (d, _mm256_sub_epi16 (full, lanes), full));
}

__attribute__ ((target ("avx2"))) int blendEights (std::uint32_t* out, const std::uint32_t* in, int n, unsigned a, bool lighter)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i full = _mm256_set1_epi16 (255);
    const __m256i alpha = _mm256_set1_epi16 (short (a));
    const __m256i opaque = _mm256_set1_epi32 (int (0xff000000u));
    const bool replaces = ! lighter && a == 255;

    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m256i s = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (in + i));
        if (_mm256_movemask_epi8 (_mm256_cmpeq_epi32 (s, zero)) == -1)
            continue;
        if (replaces && _mm256_movemask_epi8 (_mm256_cmpeq_epi32 (_mm256_and_si256 (s, opaque), opaque)) == -1)
        {
            _mm256_storeu_si256 (reinterpret_cast<__m256i*> (out + i), s);
            continue;
        }
        const __m256i d = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (out + i));
        const __m256i sLow = times8 (_mm256_unpacklo_epi8 (s, zero), alpha, full);
        const __m256i sHigh = times8 (_mm256_unpackhi_epi8 (s, zero), alpha, full);
        const __m256i dLow = _mm256_unpacklo_epi8 (d, zero);
        const __m256i dHigh = _mm256_unpackhi_epi8 (d, zero);
        const __m256i low = lighter ? _mm256_add_epi16 (sLow, dLow) : over8 (sLow, dLow, full);
        const __m256i high = lighter ? _mm256_add_epi16 (sHigh, dHigh) : over8 (sHigh, dHigh, full);
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (out + i), _mm256_packus_epi16 (low, high));
    }
    return i;
}

const bool hasAvx2 = __builtin_cpu_supports ("avx2");

// One row of pixels drawn over (or added to) another at alpha a (0..255):
// the loop the pixel screen spends its time in, four pixels at a time with
// SSE2 (every x86-64 has it), or eight with AVX2, the same arithmetic as
// scaled() and add().
void blendRow (std::uint32_t* out, const std::uint32_t* in, int n, unsigned a, bool lighter)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16 (255);
    const __m128i alpha = _mm_set1_epi16 (short (a));
    auto times = [full] (__m128i v, __m128i k) { return _mm_srli_epi16 (_mm_add_epi16 (_mm_mullo_epi16 (v, k), full), 8); };
    auto inverseAlpha = [full] (__m128i v) {
        const __m128i lanes = _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (v, _MM_SHUFFLE (3, 3, 3, 3)), _MM_SHUFFLE (3, 3, 3, 3));
        return _mm_sub_epi16 (full, lanes);
    };

    // The arithmetic below leaves the destination as it is under four empty
    // source pixels, and gives the source itself when all four are opaque
    // and drawn over at full alpha: most of the screen's pixels are one or
    // the other, so those skip it.
    const __m128i opaque = _mm_set1_epi32 (int (0xff000000u));
    const bool replaces = ! lighter && a == 255;

    int i = hasAvx2 ? blendEights (out, in, n, a, lighter) : 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m128i s = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (in + i));
        if (_mm_movemask_epi8 (_mm_cmpeq_epi32 (s, zero)) == 0xffff)
            continue;
        if (replaces && _mm_movemask_epi8 (_mm_cmpeq_epi32 (_mm_and_si128 (s, opaque), opaque)) == 0xffff)
        {
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + i), s);
            continue;
        }
        const __m128i d = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (out + i));
        const __m128i sLow = times (_mm_unpacklo_epi8 (s, zero), alpha);
        const __m128i sHigh = times (_mm_unpackhi_epi8 (s, zero), alpha);
        const __m128i dLow = _mm_unpacklo_epi8 (d, zero);
        const __m128i dHigh = _mm_unpackhi_epi8 (d, zero);
        const __m128i low = lighter ? _mm_add_epi16 (sLow, dLow) : _mm_add_epi16 (sLow, times (dLow, inverseAlpha (sLow)));
        const __m128i high = lighter ? _mm_add_epi16 (sHigh, dHigh) : _mm_add_epi16 (sHigh, times (dHigh, inverseAlpha (sHigh)));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + i), _mm_packus_epi16 (low, high));
    }
    for (; i < n; ++i)
    {
        const std::uint32_t s = scaled (in[i], a);
        out[i] = lighter ? add (s, out[i]) : s + scaled (out[i], 255 - (s >> 24));
    }
}

inline unsigned alpha8 (double a)
{
    return unsigned (std::lround (std::clamp (a, 0.0, 1.0) * 255.0));
}
} // namespace

bool CanvasSurface::fillWholePixels (double x, double y, double width, double height)
{
    const cairo_matrix_t& m = state.matrix;
    if (state.fill.gradient || state.composite == Composite::copy || ! state.clipIsRect || m.xy != 0.0 || m.yx != 0.0)
        return false;
    double x0 = x * m.xx + m.x0, x1 = (x + width) * m.xx + m.x0;
    double y0 = y * m.yy + m.y0, y1 = (y + height) * m.yy + m.y0;
    if (! (isWhole (x0) && isWhole (x1) && isWhole (y0) && isWhole (y1)))
        return false;
    if (x1 < x0)
        std::swap (x0, x1);
    if (y1 < y0)
        std::swap (y0, y1);

    const PixelRect r = PixelRect { int (x0), int (y0), int (x1 - x0), int (y1 - y0) }.intersected (state.clipRect);
    if (r.empty())
        return true;

    const unsigned a = alpha8 (alphaOf (state.fill.rgba) * state.alpha);
    auto premultiplied = [a] (double c) { return unsigned (std::lround (std::clamp (c, 0.0, 255.0) * a / 255.0)); };
    const std::uint32_t colour = (a << 24) | (premultiplied (state.fill.rgba[0]) << 16)
                                 | (premultiplied (state.fill.rgba[1]) << 8) | premultiplied (state.fill.rgba[2]);

    cairo_surface_flush (image);
    std::uint32_t* pixels = pixelsOf (image);
    const int stride = strideOf (image);
    const bool lighter = state.composite == Composite::lighter;
    const bool blends = lighter || a != 255;
    if (blends)
        scratch.assign (std::size_t (r.w), colour);
    for (int j = r.y; j < r.y + r.h; ++j)
    {
        std::uint32_t* row = pixels + std::ptrdiff_t (j) * stride;
        if (blends)
            blendRow (row + r.x, scratch.data(), r.w, 255, lighter);
        else
            std::fill (row + r.x, row + r.x + r.w, colour);
    }
    cairo_surface_mark_dirty_rectangle (image, r.x, r.y, r.w, r.h);
    damage (r);
    return true;
}

bool CanvasSurface::copyWholePixels (const CanvasSurface& source, const double r[8])
{
    const cairo_matrix_t& m = state.matrix;
    if (state.composite == Composite::copy || ! state.clipIsRect || m.xx != 1.0 || m.yy != 1.0 || m.xy != 0.0
        || m.yx != 0.0 || ! isWhole (m.x0) || ! isWhole (m.y0))
        return false;
    const double dx = r[4] + m.x0, dy = r[5] + m.y0;
    if (! (isWhole (dx) && isWhole (dy) && isWhole (r[6]) && isWhole (r[7])))
        return false;
    const bool oneToOne = r[2] == r[6] && r[3] == r[7] && isWhole (r[0]) && isWhole (r[1]);
    if (! oneToOne && state.smoothing)
        return false;

    const PixelRect target { int (dx), int (dy), int (r[6]), int (r[7]) };
    const PixelRect drawn = target.intersected (state.clipRect);
    if (drawn.empty())
        return true;

    // The source pixel under each destination pixel's centre; a centre on
    // the edge between two source pixels takes the one before it, as the
    // browser's canvas does for a whole picture. Measured from the
    // destination's own pixels, so that a part of a picture drawn alone
    // samples as the whole picture does (a centre within a hair of an edge
    // counts as on it). Outside the source nothing is drawn.
    auto sourcePixel = [] (double origin, double size, double drawnSize, double drawnAt, int pixel) {
        const double scale = size / drawnSize;
        // Far outside the source it matters only that it is outside.
        const double at = std::clamp (origin - drawnAt * scale + (pixel + 0.5) * scale, -2.0, 1.0e9);
        const double nearest = std::round (at);
        return std::fabs (at - nearest) < 1.0e-7 ? int (nearest) - 1 : int (std::floor (at));
    };
    columns.resize (std::size_t (drawn.w));
    for (int i = 0; i < drawn.w; ++i)
        columns[std::size_t (i)] = sourcePixel (r[0], r[2], r[6], dx, drawn.x + i);

    cairo_surface_flush (source.image);
    cairo_surface_flush (image);
    const std::uint32_t* from = pixelsOf (source.image);
    const int fromStride = strideOf (source.image);
    std::uint32_t* to = pixelsOf (image);
    const int toStride = strideOf (image);
    const unsigned a = alpha8 (state.alpha);
    const bool lighter = state.composite == Composite::lighter;

    // A copy at the same size that stays inside the source reads its rows as
    // they are. Otherwise columns outside the source draw nothing
    // (transparent pixels), and an enlarged picture samples each source row
    // once for the rows that repeat it.
    const int sourceWidth = source.w;
    const int* column = columns.data();
    const bool direct = oneToOne && column[0] >= 0 && column[drawn.w - 1] < sourceWidth;
    scratch.resize (std::size_t (drawn.w));
    std::uint32_t* sampled = scratch.data();
    int sampledRow = -1;
    for (int j = 0; j < drawn.h; ++j)
    {
        const int row = sourcePixel (r[1], r[3], r[7], dy, drawn.y + j);
        if (row < 0 || row >= source.h)
            continue;
        const std::uint32_t* in = from + std::ptrdiff_t (row) * fromStride;
        if (! direct && row != sampledRow)
        {
            for (int i = 0; i < drawn.w; ++i)
                sampled[i] = column[i] >= 0 && column[i] < sourceWidth ? in[column[i]] : 0u;
            sampledRow = row;
        }
        blendRow (to + std::ptrdiff_t (drawn.y + j) * toStride + drawn.x, direct ? in + column[0] : sampled, drawn.w, a, lighter);
    }
    cairo_surface_mark_dirty_rectangle (image, drawn.x, drawn.y, drawn.w, drawn.h);
    damage (drawn);
    return true;
}

void CanvasSurface::drawImage (const CanvasSurface& source, const double r[8])
{
    if (! ready() || source.image == nullptr || &source == this)
        return;
    for (int i = 0; i < 4; ++i)
        if (! inRange (r[i]))
            return;
    if (! (r[2] > 0.0 && r[3] > 0.0 && r[6] > 0.0 && r[7] > 0.0) || ! withinReach (r[4], r[5], r[6], r[7]))
        return;
    // From the destination to the source's pixels. A picture shrunk past
    // mostShrunk on the device draws nothing: cairo's smoothing filter grows
    // with the shrinking until it runs out of memory for good.
    cairo_matrix_t map, fromDevice = state.matrix, shrink;
    cairo_matrix_init_translate (&map, r[0], r[1]);
    cairo_matrix_scale (&map, r[2] / r[6], r[3] / r[7]);
    cairo_matrix_translate (&map, -r[4], -r[5]);
    cairo_matrix_invert (&fromDevice);
    cairo_matrix_multiply (&shrink, &fromDevice, &map);
    if (! drawable (map) || ! (stretchOf (shrink) <= mostShrunk))
        return;
    if (copyWholePixels (source, r))
        return;

    // As on a canvas, the part of the source rectangle outside the picture
    // draws nothing: the destination is cut with it, in proportion (cairo
    // would pad the picture out to all of it, however far).
    const double kx = r[6] / r[2], ky = r[7] / r[3];
    const double x0 = std::max (r[0], 0.0), y0 = std::max (r[1], 0.0);
    const double x1 = std::min (r[0] + r[2], double (source.w)), y1 = std::min (r[1] + r[3], double (source.h));
    if (! (x1 > x0 && y1 > y0))
        return;
    const double to[4] = { r[4] + (x0 - r[0]) * kx, r[5] + (y0 - r[1]) * ky, (x1 - x0) * kx, (y1 - y0) * ky };

    // Anything else (a scaled context, a smoothed copy, a shaped clip) is cairo's.
    asideFromPath ([&] {
        cairo_save (cr);
        cairo_set_operator (cr, toCairo (state.composite));
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface (source.image);
        cairo_pattern_set_matrix (pattern, &map);
        cairo_pattern_set_filter (pattern, state.smoothing ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
        cairo_pattern_set_extend (pattern, CAIRO_EXTEND_PAD);
        cairo_set_source (cr, pattern);
        cairo_pattern_destroy (pattern);
        cairo_rectangle (cr, to[0], to[1], to[2], to[3]);
        cairo_clip (cr);
        cairo_paint_with_alpha (cr, state.alpha);
        cairo_restore (cr);
    });
    damage (deviceBounds (to[0], to[1], to[2], to[3]));
}

void CanvasSurface::getImageData (int x, int y, int width, int height, std::uint8_t* rgba) const
{
    std::memset (rgba, 0, std::size_t (width) * std::size_t (height) * 4);
    if (image == nullptr)
        return;
    cairo_surface_flush (image);
    const std::uint32_t* pixels = pixelsOf (image);
    const int stride = strideOf (image);
    const PixelRect inside = PixelRect { x, y, width, height }.intersected (whole());

    for (int j = inside.y; j < inside.y + inside.h; ++j)
    {
        const std::uint32_t* in = pixels + std::ptrdiff_t (j) * stride;
        std::uint8_t* out = rgba + (std::size_t (j - y) * std::size_t (width) + std::size_t (inside.x - x)) * 4;
        for (int i = inside.x; i < inside.x + inside.w; ++i, out += 4)
        {
            const std::uint32_t p = in[i];
            const unsigned a = p >> 24;
            unsigned c[3] = { (p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff };
            if (a != 0 && a != 255)
                for (auto& v : c)
                    v = std::min (255u, (v * 255 + a / 2) / a);
            out[0] = std::uint8_t (a == 0 ? 0 : c[0]);
            out[1] = std::uint8_t (a == 0 ? 0 : c[1]);
            out[2] = std::uint8_t (a == 0 ? 0 : c[2]);
            out[3] = std::uint8_t (a);
        }
    }
}

void CanvasSurface::putImageData (const std::uint8_t* rgba, int width, int height, int x, int y)
{
    if (image == nullptr)
        return;
    cairo_surface_flush (image);
    std::uint32_t* pixels = pixelsOf (image);
    const int stride = strideOf (image);
    const PixelRect inside = PixelRect { x, y, width, height }.intersected (whole());

    for (int j = inside.y; j < inside.y + inside.h; ++j)
    {
        std::uint32_t* out = pixels + std::ptrdiff_t (j) * stride;
        const std::uint8_t* in = rgba + (std::size_t (j - y) * std::size_t (width) + std::size_t (inside.x - x)) * 4;
        for (int i = inside.x; i < inside.x + inside.w; ++i, in += 4)
        {
            const unsigned a = in[3];
            auto premultiplied = [a] (unsigned v) { return a == 255 ? v : (v * a + 127) / 255; };
            out[i] = (a << 24) | (premultiplied (in[0]) << 16) | (premultiplied (in[1]) << 8) | premultiplied (in[2]);
        }
    }
    cairo_surface_mark_dirty_rectangle (image, inside.x, inside.y, inside.w, inside.h);
    damage (inside);
}

void CanvasSurface::fillText (const CanvasText& text, const std::string& font, const std::string& content, double x,
                              double y, const std::string& align, const std::string& baseline)
{
    if (! ready() || content.empty() || ! withinReach (x, y, 0.0, 0.0)
        || CanvasText::parseFont (font).size * stretchOf (state.matrix) > largestText)
        return;
    asideFromPath ([&] {
        setSource (state.fill);
        text.draw (cr, font, content, x, y, align, baseline);
    });
    damage (whole());
}

PixelRect CanvasSurface::takeDamage()
{
    const PixelRect taken = dirty;
    dirty = {};
    return taken;
}
