#include "engine/DelayLine.h"

#include <algorithm>
#include <new>

bool DelayLine::resize (int32_t newSize)
{
    if (newSize < 1)
        return false;
    std::unique_ptr<double[]> fresh (new (std::nothrow) double[static_cast<size_t> (newSize)]);
    if (! fresh)
        return false;
    std::fill (fresh.get(), fresh.get() + newSize, 0.0);
    samples = std::move (fresh);
    size = newSize;
    writeIndex = 0;
    dirtyCount = 0;
    return true;
}

void DelayLine::clear()
{
    // Only the dirtyCount samples before writeIndex can be non-zero.
    int32_t index = writeIndex;
    for (int32_t n = 0; n < dirtyCount; ++n)
    {
        index = index == 0 ? size - 1 : index - 1;
        samples[index] = 0.0;
    }
    dirtyCount = 0;
}
