/*
 * Decodes the page's flat stream of doubles into calls on the CanvasSurface objects that the
 * caller's lookup function returns. Each command starts with an opcode and a canvas id. The table,
 * indexed by opcode, gives how many numbers follow; a gradient instead counts its own numbers from
 * its stop count. Bounds are checked before any number is read, and an unreadable command stops
 * the whole run.
 */
#include "CanvasCommands.h"

#include "CanvasSurface.h"

#include <cmath>

namespace canvasCommands
{
namespace
{
struct OpInfo
{
    const char* name;
    int count;
};

// Entry 0 stands for Op::none, so table[int (op)] lines up with the enum order the same macro
// builds.
constexpr OpInfo table[] = {
    { "", 0 },
#define QUILLMERE_OP_INFO(id, name, count) { name, count },
    QUILLMERE_CANVAS_OPS (QUILLMERE_OP_INFO)
#undef QUILLMERE_OP_INFO
};

// Each gradient stop is an offset followed by the red, green, blue and alpha that setFillGradient
// reads.
constexpr int stopSize = 5;
constexpr int maxStops = 64;

bool finite (const double* numbers, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        if (! std::isfinite (numbers[i]))
            return false;
    return true;
}

// A canvas id, or 0 (no canvas) for a number that is not one.
int idOf (double v)
{
    // A fractional id is cut down, so 3.7 finds canvas 3.
    return v >= 1.0 && v <= 1.0e6 ? int (v) : 0;
}

// One of `count` choices numbered from 0; anything else is the first.
int choiceOf (double v, int count)
{
    return v >= 0.0 && v < double (count) ? int (v) : 0;
}
} // namespace

void forEachName (const std::function<void (const char*, int)>& fn)
{
    for (int op = 1; op < int (Op::end); ++op)
        fn (table[op].name, op);
}

bool run (const double* c, std::size_t count, const std::function<CanvasSurface*(int)>& canvasOf)
{
    std::size_t at = 0;
    while (at < count)
    {
        // The opcode must be a whole number strictly between none and end; a NaN fails both
        // comparisons and ends the run.
        if (at + 2 > count || ! (c[at] > double (Op::none) && c[at] < double (Op::end)) || c[at] != std::floor (c[at]))
            return false;
        const Op op = Op (int (c[at]));
        const double* a = c + at + 2;
        std::size_t size = std::size_t (table[int (op)].count);
        if (op == Op::setFillGradient)
        {
            // kind, six coordinates, the count of stops, then the stops
            if (at + 2 + 8 > count || ! (a[7] >= 0.0 && a[7] <= maxStops))
                return false;
            // For example, a count of 2 stops gives 8 + 2 * 5 = 18 numbers, so the whole command
            // spans 20 doubles.
            size = 8 + std::size_t (a[7]) * stopSize;
        }
        if (at + 2 + size > count)
            return false;
        CanvasSurface* canvas = canvasOf (idOf (c[at + 1]));
        // The position moves on before any skip, so a dropped command never stalls the loop.
        at += 2 + size;
        // A canvas that could not be made (or is gone) draws nothing; a
        // number that is not finite drops its command, as a canvas ignores it.
        if (canvas == nullptr || ! finite (a, size))
            continue;

        switch (op)
        {
            case Op::save: canvas->save(); break;
            case Op::restore: canvas->restore(); break;
            case Op::setTransform: canvas->setTransform (a); break;
            case Op::transform: canvas->transform (a); break;
            case Op::setAlpha: canvas->setAlpha (a[0]); break;
            case Op::setOperator:
                // 1 is lighter, 2 is copy, and any other value falls back to source over.
                canvas->setComposite (a[0] == 1.0 ? Composite::lighter : a[0] == 2.0 ? Composite::copy
                                                                                     : Composite::sourceOver);
                break;
            case Op::setSmoothing: canvas->setSmoothing (a[0] != 0.0); break;
            case Op::setFillColour: canvas->setFillColour (a); break;
            case Op::setStrokeColour: canvas->setStrokeColour (a); break;
            // a + 1 holds the six coordinates, a + 8 the first stop, and a[7] the count already
            // checked above.
            case Op::setFillGradient: canvas->setFillGradient (a[0] == 1.0 ? 1 : 0, a + 1, a + 8, int (a[7])); break;
            case Op::setLine: canvas->setLine (a[0], choiceOf (a[1], 3), choiceOf (a[2], 3)); break;
            case Op::beginPath: canvas->beginPath(); break;
            case Op::closePath: canvas->closePath(); break;
            case Op::moveTo: canvas->moveTo (a[0], a[1]); break;
            case Op::lineTo: canvas->lineTo (a[0], a[1]); break;
            case Op::rect: canvas->rect (a[0], a[1], a[2], a[3]); break;
            case Op::roundRect: canvas->roundRect (a[0], a[1], a[2], a[3], a[4]); break;
            case Op::arc: canvas->arc (a[0], a[1], a[2], a[3], a[4], a[5] != 0.0); break;
            case Op::fill: canvas->fill(); break;
            case Op::stroke: canvas->stroke(); break;
            case Op::clip: canvas->clip(); break;
            case Op::fillRect: canvas->fillRect (a[0], a[1], a[2], a[3]); break;
            case Op::clearRect: canvas->clearRect (a[0], a[1], a[2], a[3]); break;
            case Op::drawImage:
                // The first number is the source canvas id, and the eight after it are the source
                // and destination rectangles; a missing source draws nothing.
                if (CanvasSurface* source = canvasOf (idOf (a[0])))
                    canvas->drawImage (*source, a + 1);
                break;
            // The check at the top already rejects these two, so this case only keeps the switch
            // complete.
            case Op::none:
            case Op::end:
                return false;
        }
    }
    return true;
}
} // namespace canvasCommands
