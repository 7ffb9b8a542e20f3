#pragma once

#include <cstdint>
#include <memory>

// One echo line. Sized only by the engine's prepare; never grows afterwards.
struct DelayLine
{
    std::unique_ptr<double[]> samples;
    int32_t size = 0;
    int32_t writeIndex = 0;
    // Samples written since the line was last cleared (at most size), so a
    // clear touches only what was written: a reset on every sample of a bad
    // input stream then costs one sample, not the whole line.
    int32_t dirtyCount = 0;

    // Refills the line with newSize zeros (the only allocation); false, with
    // the old line kept, when the memory cannot be had.
    bool resize (int32_t newSize);
    void clear();
    void write (double x)
    {
        samples[writeIndex] = x;
        if (++writeIndex == size)
            writeIndex = 0;
        if (dirtyCount < size)
            ++dirtyCount;
    }
};

// Writes two lines that are always written together (same size, index and
// count), as a write to each would, stepping their index and count once.
inline void writeInStep (DelayLine& a, DelayLine& b, double x, double y)
{
    const int32_t index = a.writeIndex;
    a.samples[index] = x;
    b.samples[index] = y;
    a.writeIndex = b.writeIndex = index + 1 == a.size ? 0 : index + 1;
    if (a.dirtyCount < a.size)
        b.dirtyCount = ++a.dirtyCount;
}
