#pragma once

#include "StarterLoops.h"

#include <cstdint>
#include <vector>

// Renders a starter loop to interleaved 16-bit stereo at the given rate. The
// length is the loop's beats at its tempo, rounded to the nearest frame, and
// the tails of the last hits ring on into the start so the loop repeats
// seamlessly.
std::vector<int16_t> renderLoop (const StarterLoop& loop, int sampleRate);

// Total frames of a loop: its beats at its tempo, to the nearest frame.
int64_t loopFrames (const StarterLoop& loop, int sampleRate);
