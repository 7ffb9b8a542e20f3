#pragma once

#include <cstdint>

// The followers and hold of one band of the drum-hit detector (kick, snare or
// hat). Fast and slow envelopes follow the same input as the two lanes of a
// pair; the band filters live in the engine.
struct DetectorBand
{
    alignas (16) double envelope[2] {}; // fast, slow
    alignas (16) double attack[2] {};   // fast, slow
    alignas (16) double release[2] {};  // the same for both
    int32_t holdSamples = 0;
};
