#pragma once

#include "engine/StereoPair.h"

#include <cstdint>
#include <memory>

// The echo's two lines, left and right side by side in one frame. Sized only
// by the echo's prepare; never grows afterwards.
struct DelayLine
{
    std::unique_ptr<Pair[]> frames;
    int32_t size = 0;
    int32_t writeIndex = 0;
    // Frames written since the line was last cleared (at most size), so a
    // clear touches only what was written: a reset on every sample of a bad
    // input stream then costs one frame, not the whole line.
    int32_t dirtyCount = 0;

    // Refills the line with newSize silent frames (the only allocation);
    // false, with the old line kept, when the memory cannot be had.
    bool resize (int32_t newSize);
    void clear();
    void write (Pair x)
    {
        frames[writeIndex] = x;
        if (++writeIndex == size)
            writeIndex = 0;
        if (dirtyCount < size)
            ++dirtyCount;
    }
};
