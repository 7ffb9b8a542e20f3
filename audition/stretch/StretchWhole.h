#pragma once

#include "audition/stretch/LoopStretcher.h"

#include <functional>

// Stretches a whole stereo loop of `inputSamples` into exactly `outputSamples`
// with a stretcher configured for two channels. The loop is taken as cyclic:
// the stretcher is primed with the loop's own end and runs on into its start,
// the start-up and run-out are cut away, and the seam is crossfaded with what
// follows the end, so the result joins itself and has no edge artefact.
// Returns false (output incomplete) when a count is not positive, the
// stretcher is not configured, or `cancelled`, polled once per interval,
// answers true.
bool stretchWhole (LoopStretcher& stretcher,
                   const float* const* inputs, int inputSamples,
                   float* const* outputs, int outputSamples,
                   const std::function<bool()>& cancelled = {});
