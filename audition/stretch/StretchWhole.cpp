#include "audition/stretch/StretchWhole.h"

#include <algorithm>
#include <cmath>
#include <vector>

bool stretchWhole (LoopStretcher& stretcher,
                   const float* const* inputs, int inputSamples,
                   float* const* outputs, int outputSamples,
                   const std::function<bool()>& cancelled)
{
    if (inputSamples <= 0 || outputSamples <= 0 || stretcher.intervalSamples() < 1)
        return false;
    const auto isCancelled = [&] { return cancelled && cancelled(); };

    // Input samples per output sample, in single precision as the stretcher reads it.
    const float playbackRate = static_cast<float> (inputSamples) / static_cast<float> (outputSamples);
    const double rate = static_cast<double> (playbackRate);
    const int seekLength = static_cast<int> (static_cast<float> (stretcher.outputLatency()) * playbackRate
                                             + static_cast<float> (stretcher.inputLatency()));

    // Output N of the run after the seek stands for input N * rate of the
    // loop repeated around itself. The first `warmUp` outputs carry the seek's
    // start-up and are dropped; the run goes on `seam` outputs past the end.
    const int hop = stretcher.intervalSamples();
    const int warmUp = stretcher.blockSamples() + 2 * hop;
    // The seam fades, over half a millisecond, from what follows the loop's end
    // into its start: long enough to take the step out of a discontinuity,
    // short enough that two tones out of phase dip only briefly.
    const int seam = std::clamp (hop / 60, 1, outputSamples);
    const int runOutputs = warmUp + outputSamples + seam;
    const auto inputAt = [rate] (int output) { return static_cast<long> (std::llround (output * rate)); };

    // Repeated input position 0 is loop sample `shift`, so that position
    // inputAt (warmUp) after the seek start is the loop's first sample.
    const long loopLength = inputSamples;
    const long shift = (loopLength - (inputAt (warmUp) % loopLength)) % loopLength;
    std::vector<float> scratch (static_cast<size_t> (2 * std::max<long> (seekLength, inputAt (hop) + 2)));
    const auto repeated = [&] (long from, long count, const float*(&channels)[2]) {
        // Straight from the caller's buffers unless the range wraps.
        const long start = (from + shift) % loopLength;
        if (start + count <= loopLength)
        {
            channels[0] = inputs[0] + start;
            channels[1] = inputs[1] + start;
            return;
        }
        for (size_t c = 0; c < 2; ++c)
        {
            float* to = scratch.data() + c * (scratch.size() / 2);
            for (long i = 0, at = start; i < count; ++i, at = at + 1 == loopLength ? 0 : at + 1)
                to[i] = inputs[c][at];
            channels[c] = to;
        }
    };

    if (isCancelled())
        return false;
    const float* in[2];
    repeated (0, seekLength, in);
    stretcher.seek (in, seekLength);

    // One interval per call, calls starting where intervals start, so the
    // stretcher maps input to output as it would in one call.
    std::vector<float> chunkOut (2 * static_cast<size_t> (hop));
    std::vector<float> after (2 * static_cast<size_t> (seam));
    int done = 0;
    int chunk = stretcher.outputsToNextInterval();
    if (chunk == 0)
        chunk = hop;
    while (done < runOutputs)
    {
        if (isCancelled())
            return false;
        const int count = std::min (chunk, runOutputs - done);
        const long from = inputAt (done);
        const long to = inputAt (done + count);
        repeated (seekLength + from, to - from, in);
        float* out[] = { chunkOut.data(), chunkOut.data() + hop };
        stretcher.process (in, static_cast<int> (to - from), out, count);

        // Outputs done + i - warmUp: dropped below 0, the loop's up to its
        // length, the seam's after it.
        const int first = done - warmUp;
        const int kept = std::clamp (-first, 0, count);
        const int inLoop = std::clamp (outputSamples - first, kept, count);
        for (size_t c = 0; c < 2; ++c)
        {
            std::copy (out[c] + kept, out[c] + inLoop, outputs[c] + first + kept);
            std::copy (out[c] + inLoop, out[c] + count, after.data() + c * static_cast<size_t> (seam) + (first + inLoop - outputSamples));
        }
        done += count;
        chunk = hop;
    }

    // The seam fades from what follows the end into the start.
    for (size_t c = 0; c < 2; ++c)
        for (int j = 0; j < seam; ++j)
        {
            const float w = (static_cast<float> (j) + 0.5f) / static_cast<float> (seam);
            outputs[c][j] = w * outputs[c][j] + (1.0f - w) * after[c * static_cast<size_t> (seam) + static_cast<size_t> (j)];
        }
    return true;
}
