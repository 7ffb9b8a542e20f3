/*
 * Allocates the echo's ring of stereo frames and, on clear, silences only the frames written since
 * the last clear, walking backward from the write position.
 */
#include "engine/DelayLine.h"

#include <algorithm>
#include <new>

bool DelayLine::resize (int32_t newSize)
{
    if (newSize < 1)
        return false;
    std::unique_ptr<Pair[]> fresh (new (std::nothrow) Pair[static_cast<size_t> (newSize)]);
    if (! fresh)
        return false;
    std::fill (fresh.get(), fresh.get() + newSize, both (0.0));
    frames = std::move (fresh);
    size = newSize;
    writeIndex = 0;
    dirtyCount = 0;
    return true;
}

void DelayLine::clear()
{
    // Only the dirtyCount frames before writeIndex can hold sound.
    int32_t index = writeIndex;
    for (int32_t n = 0; n < dirtyCount; ++n)
    {
        // Steps back with wraparound: with writeIndex 0, size 5 and dirtyCount 2, frames 4 then 3
        // are cleared.
        index = index == 0 ? size - 1 : index - 1;
        frames[index] = both (0.0);
    }
    dirtyCount = 0;
}
