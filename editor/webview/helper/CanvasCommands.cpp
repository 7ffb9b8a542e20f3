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

constexpr OpInfo table[] = {
    { "", 0 },
#define QUILLMERE_OP_INFO(id, name, count) { name, count },
    QUILLMERE_CANVAS_OPS (QUILLMERE_OP_INFO)
#undef QUILLMERE_OP_INFO
};

constexpr int stopSize = 5;
constexpr int maxStops = 64;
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
        if (at + 2 > count || ! std::isfinite (c[at]) || ! std::isfinite (c[at + 1]))
            return false;
        const int opNumber = int (c[at]);
        if (opNumber <= int (Op::none) || opNumber >= int (Op::end))
            return false;
        const Op op = Op (opNumber);
        CanvasSurface* canvas = canvasOf (int (c[at + 1]));
        const double* a = c + at + 2;
        std::size_t size = std::size_t (table[opNumber].count);
        if (op == Op::setFillGradient)
        {
            // kind, six coordinates, the count of stops, then the stops
            if (at + 2 + 8 > count || ! (a[7] >= 0.0 && a[7] <= maxStops))
                return false;
            size = 8 + std::size_t (a[7]) * stopSize;
        }
        if (at + 2 + size > count)
            return false;
        // A canvas that could not be made (or is gone) draws nothing.
        if (canvas == nullptr)
        {
            at += 2 + size;
            continue;
        }

        switch (op)
        {
            case Op::save: canvas->save(); break;
            case Op::restore: canvas->restore(); break;
            case Op::setTransform: canvas->setTransform (a); break;
            case Op::transform: canvas->transform (a); break;
            case Op::setAlpha: canvas->setAlpha (a[0]); break;
            case Op::setOperator:
                canvas->setComposite (a[0] == 1.0 ? Composite::lighter : a[0] == 2.0 ? Composite::copy
                                                                                     : Composite::sourceOver);
                break;
            case Op::setSmoothing: canvas->setSmoothing (a[0] != 0.0); break;
            case Op::setFillColour: canvas->setFillColour (a); break;
            case Op::setStrokeColour: canvas->setStrokeColour (a); break;
            case Op::setFillGradient: canvas->setFillGradient (int (a[0]), a + 1, a + 8, int (a[7])); break;
            case Op::setLine: canvas->setLine (a[0], int (a[1]), int (a[2])); break;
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
                if (CanvasSurface* source = canvasOf (int (a[0])))
                    canvas->drawImage (*source, a + 1);
                break;
            case Op::none:
            case Op::end:
                return false;
        }
        at += 2 + size;
    }
    return true;
}
} // namespace canvasCommands
