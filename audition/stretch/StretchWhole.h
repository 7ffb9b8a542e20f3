#pragma once

#include "audition/stretch/LoopStretcher.h"

#include <functional>

// Stretches a whole stereo loop of `inputSamples` into exactly `outputSamples`
// with a stretcher configured for two channels: seek with the start, process
// the rest in one call, flush the tail. Returns false when the input is too
// short for the stretcher to start (the output is untouched) or when
// `cancelled` answers true between the stages.
bool stretchWhole (LoopStretcher& stretcher,
                   const float* const* inputs, int inputSamples,
                   float* const* outputs, int outputSamples,
                   const std::function<bool()>& cancelled = {});
