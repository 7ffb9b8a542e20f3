#include "audition/stretch/StretchWhole.h"

#include <algorithm>

bool stretchWhole (LoopStretcher& stretcher,
                   const float* const* inputs, int inputSamples,
                   float* const* outputs, int outputSamples,
                   const std::function<bool()>& cancelled)
{
    if (inputSamples <= 0 || outputSamples <= 0)
        return false;

    // Input samples per output sample, in single precision as the stretcher reads it.
    const float playbackRate = static_cast<float> (inputSamples) / static_cast<float> (outputSamples);
    const int seekLength = static_cast<int> (static_cast<float> (stretcher.outputLatency()) * playbackRate
                                             + static_cast<float> (stretcher.inputLatency()));
    if (inputSamples < seekLength)
        return false;
    const auto isCancelled = [&] { return cancelled && cancelled(); };
    if (isCancelled())
        return false;

    stretcher.seek (inputs, seekLength);
    const int mainCount = std::clamp (static_cast<int> (static_cast<float> (outputSamples)
                                                        - static_cast<float> (seekLength) / playbackRate),
                                      0, outputSamples);
    const float* rest[] = { inputs[0] + seekLength, inputs[1] + seekLength };
    stretcher.process (rest, inputSamples - seekLength, outputs, mainCount);
    if (isCancelled())
        return false;

    float* tail[] = { outputs[0] + mainCount, outputs[1] + mainCount };
    stretcher.flush (tail, outputSamples - mainCount, playbackRate);
    return true;
}
