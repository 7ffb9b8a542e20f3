#include "audition/stretch/LoopStretcher.h"

#include "HeapCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST (StretcherAllocation, OnlyConfigureAllocates)
{
    // Plain time-stretch, then with the frequency map, the formant correction
    // and the other window shape as well.
    for (bool everything : { false, true })
    {
        LoopStretcher stretcher;
        stretcher.configure (2, 5760, 1440, everything ? WindowShape::confinedGaussian : WindowShape::kaiser);
        if (everything)
        {
            stretcher.setFrequencyMultiplier (1.3f);
            stretcher.setFormants (0.8f, true);
        }

        // A tone with a click, stretched longer than twice (random draws) and
        // shorter, then run into long silence and flushed: every path after configure.
        const int length = 48000;
        std::vector<float> left (length), right (length), outL (3 * length), outR (3 * length), silence (4 * 5760, 0.0f);
        for (int t = 0; t < length; ++t)
            left[t] = right[t] = 0.4f * static_cast<float> (std::sin (0.05 * t)) + (t % 9000 == 0 ? 0.5f : 0.0f);
        const float* in[] = { left.data(), right.data() };
        const float* quiet[] = { silence.data(), silence.data() };
        float* out[] = { outL.data(), outR.data() };

        HeapCountScope heap;
        stretcher.seek (in, 7000);
        stretcher.process (in, 20000, out, 62000);
        stretcher.process (in, 20000, out, 15000);
        stretcher.process (quiet, static_cast<int> (silence.size()), out, 20000);
        stretcher.process (quiet, static_cast<int> (silence.size()), out, 20000);
        stretcher.flush (out, 9000, 0.5f);
        stretcher.flush (out, 700, 1.2f);
        EXPECT_EQ (heap.allocations(), 0) << (everything ? "with map and formants" : "plain");
    }
}
