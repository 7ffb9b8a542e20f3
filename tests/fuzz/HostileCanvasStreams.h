/*
 * Builds the hostile and sane stream pairs. command encodes one command as its op code, canvas
 * number and numbers, all as doubles. operator+ joins streams, so each case reads as a sequence of
 * commands. cases sets up shared pieces (ink, path begin, fill and stroke, a centred arc, a line,
 * a filled source picture and an image copy) and returns the list. The fuzz target sizes its
 * canvases from the constants here.
 */
#pragma once

// Command streams for the helper's canvases whose numbers a canvas cannot
// take as they are: NaN and infinite angles, sweeps of thousands of radians,
// radii and transforms that reach past what cairo can hold, numbers no int
// holds where the reader wants whole ones, strokes a million pixels wide.
// Each comes with the sane stream that must draw the same picture. Canvas 1
// is 64 x 48, canvas 2 (a source of images) 16 x 16. Plain C++: the canvas
// fuzz target's seed corpus is written from the same table.

#include "editor/webview/helper/CanvasCommands.h"

#include <cmath>
#include <initializer_list>
#include <limits>
#include <vector>

namespace hostileCanvas
{
using Stream = std::vector<double>;
using canvasCommands::Op;

// The fuzz target resizes its two canvases to these sizes.
constexpr int width = 64, height = 48, sourceSize = 16;

// command(Op::moveTo, {5, 5}) gives {moveTo, 1, 5, 5}. The canvas is a double, so a case can pass
// NaN or 1e300 where a canvas number belongs.
inline Stream command (Op op, std::initializer_list<double> numbers = {}, double canvas = 1)
{
    Stream s { double (op), canvas };
    s.insert (s.end(), numbers);
    return s;
}

// Takes a by value and appends b, so chains such as ink + begin + fill leave the shared pieces
// unchanged.
inline Stream operator+ (Stream a, const Stream& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// what names the case. hostile carries the out-of-range numbers, and sane is the stream that must
// draw the same picture.
struct Case
{
    const char* what;
    Stream hostile;
    Stream sane;
};

inline std::vector<Case> cases()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // One full turn, used where a sane arc stands in for a sweep of thousands of radians.
    const double turn = 2.0 * M_PI;

    // Fill colour, stroke colour and a line width of 3, which every drawing case starts from so
    // both streams share them.
    const Stream ink = command (Op::setFillColour, { 200, 40, 40, 1 }) + command (Op::setStrokeColour, { 40, 200, 40, 1 })
                       + command (Op::setLine, { 3, 0, 0 });
    const Stream begin = command (Op::beginPath);
    const Stream fill = command (Op::fill);
    const Stream stroke = command (Op::stroke);
    // Every arc is centred at (32, 24), the middle of canvas 1; a last number of 1 means
    // anticlockwise.
    auto arc = [] (double r, double start, double end, bool anticlockwise) {
        return command (Op::arc, { 32, 24, r, start, end, anticlockwise ? 1.0 : 0.0 });
    };
    auto line = [&] (double x0, double y0) {
        return command (Op::moveTo, { x0, y0 }) + command (Op::lineTo, { 60, 40 });
    };
    // Fills all of canvas 2, naming it explicitly, so it can serve as the picture for drawImage.
    const Stream source = command (Op::setFillColour, { 10, 90, 250, 1 }, 2) + command (Op::fillRect, { 0, 0, 16, 16 }, 2);
    // Copies the whole 16 x 16 picture from x = sx on canvas 2 to a 16 x 16 spot at (dx, 4) on
    // canvas 1.
    auto image = [] (double sx, double dx) { return command (Op::drawImage, { 2, sx, 0, 16, 16, dx, 4, 16, 16 }); };

    // Each sane stream shows what survives. In the source-rectangle case, the source (-8, 0, 32,
    // 16) trimmed to the picture keeps x 0..16 of 32. At the 2x scale to a 64 x 32 target, that
    // lands at x = 4 + 8*2 = 20 with size 32 x 32, which is the sane drawImage. In the transform
    // case, 2 times 1e-7 is refused, so the last fillRect draws at scale 2.
    return {
        { "arcs with a NaN or infinite angle",
          ink + begin + command (Op::moveTo, { 5, 5 }) + arc (10, nan, 1, false) + arc (10, 0, inf, true)
              + command (Op::lineTo, { 60, 40 }) + stroke,
          ink + begin + line (5, 5) + stroke },
        { "arcs over thousands of radians, either way round",
          ink + begin + arc (12, 0.5, 5000.5, false) + fill + begin + arc (8, 0, -5000, true) + stroke,
          ink + begin + arc (12, 0.5, 0.5 + turn, false) + fill + begin + arc (8, 0, -turn, true) + stroke },
        { "a radius of ten million", ink + begin + arc (1.0e7, 0, turn, false) + fill + stroke, ink },
        { "a round rectangle under a transform of ten million, which is refused",
          ink + command (Op::setTransform, { 1.0e7, 0, 0, 1.0e7, 0, 0 }) + begin + command (Op::roundRect, { 4, 4, 30, 20, 6 }) + fill,
          ink + begin + command (Op::roundRect, { 4, 4, 30, 20, 6 }) + fill },
        { "a round rectangle a transform of a million takes out of reach",
          ink + command (Op::setTransform, { 1.0e6, 0, 0, 1.0e6, 0, 0 }) + begin + command (Op::roundRect, { 0, 0, 10, 10, 3 })
              + fill + command (Op::fillRect, { 0, 0, 10, 10 }),
          ink },
        { "transforms that compose past reach stop at the last one in reach",
          ink + command (Op::transform, { 1000, 0, 0, 1000, 0, 0 }) + command (Op::transform, { 1000, 0, 0, 1000, 0, 0 })
              + command (Op::transform, { 1000, 0, 0, 1000, 0, 0 }) + command (Op::fillRect, { 1, 1, 8, 8 })
              + command (Op::setTransform, { 1, 0, 0, 1, 0, 0 }) + command (Op::transform, { 2, 0, 0, 2, 0, 0 })
              + command (Op::transform, { 1.0e-7, 0, 0, 1.0e-7, 0, 0 }) + command (Op::fillRect, { 1, 1, 8, 8 }),
          ink + command (Op::setTransform, { 2, 0, 0, 2, 0, 0 }) + command (Op::fillRect, { 1, 1, 8, 8 }) },
        { "numbers no int holds where the reader wants whole ones",
          ink + command (Op::fillRect, { 0, 0, 9, 9 }, nan) + command (Op::fillRect, { 0, 0, 9, 9 }, 1.0e300)
              + command (Op::setLine, { 3, 1.0e300, -1.0e300 }) + begin + line (5, 5) + stroke
              + command (Op::drawImage, { 1.0e300, 0, 0, 16, 16, 0, 0, 16, 16 }) + Stream { 1.0e300, 1 }
              + command (Op::fillRect, { 0, 0, 9, 9 }),
          ink + begin + line (5, 5) + stroke },
        { "strokes wider than a few canvases",
          ink + command (Op::setLine, { 1.0e6, 1, 1 }) + begin + line (5, 5) + stroke
              + command (Op::setTransform, { 100, 0, 0, 100, 0, 0 }) + command (Op::setLine, { 400, 0, 0 }) + begin
              + command (Op::moveTo, { 0.05, 0.05 }) + command (Op::lineTo, { 0.6, 0.4 }) + stroke,
          ink },
        { "geometry past reach of the canvas",
          ink + command (Op::fillRect, { -1.0e7, 0, 2.0e7, 10 }) + command (Op::clearRect, { 0, 0, 1.0e300, 1 }) + begin
              + command (Op::moveTo, { 1.0e300, 0 }) + command (Op::lineTo, { 5, 5 }) + command (Op::lineTo, { 60, 40 })
              + command (Op::rect, { 0, 0, 1.0e8, 4 }) + stroke,
          ink + begin + command (Op::lineTo, { 5, 5 }) + command (Op::lineTo, { 60, 40 }) + stroke },
        { "images from or to past reach", source + image (1.0e300, 4) + image (0, 1.0e7) + image (0, 40), source + image (0, 40) },
        { "pictures from source rectangles past the picture, or shrunk more than a thousand times",
          source + command (Op::drawImage, { 2, -8, 0, 32, 16, 4, 4, 64, 32 })
              + command (Op::drawImage, { 2, -100000.5, 16, 16, 24, 16, 16, 24, 1 })
              + command (Op::drawImage, { 2, 0, 0, 16, 16384, 0, 40, 16, 1 }),
          source + command (Op::drawImage, { 2, 0, 0, 16, 16, 20, 4, 32, 32 }) },
        { "state and clips with numbers out of range",
          ink + command (Op::save) + command (Op::setAlpha, { nan }) + command (Op::setAlpha, { 7 })
              + command (Op::setOperator, { 1.0e300 }) + command (Op::setSmoothing, { inf }) + begin
              + command (Op::rect, { 2, 2, 30, 20 }) + command (Op::rect, { 0, 0, 1.0e300, 1 }) + command (Op::closePath)
              + command (Op::clip) + command (Op::fillRect, { 0, 0, 64, 48 }) + command (Op::clearRect, { 4, 4, 1.0e300, 2 })
              + command (Op::restore) + command (Op::fillRect, { 40, 30, 4, 4 }),
          ink + command (Op::save) + begin + command (Op::rect, { 2, 2, 30, 20 }) + command (Op::closePath)
              + command (Op::clip) + command (Op::fillRect, { 0, 0, 64, 48 }) + command (Op::restore)
              + command (Op::fillRect, { 40, 30, 4, 4 }) },
        { "gradients with a negative radius or a stop that is not finite",
          ink + command (Op::setFillGradient, { 1, 8, 8, -5, 8, 8, 20, 1, 0, 255, 255, 255, 1 })
              + command (Op::setFillGradient, { 0, 0, 0, 0, 40, 0, 0, 1, nan, 255, 255, 255, 1 })
              + command (Op::fillRect, { 2, 2, 20, 20 }),
          ink + command (Op::fillRect, { 2, 2, 20, 20 }) },
    };
}
} // namespace hostileCanvas
