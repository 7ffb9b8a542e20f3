#include "audition/Audition.h"

#include "audition/stretch/LoopStretcher.h"
#include "audition/stretch/StretchWhole.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace
{
// Round to nearest, halves to even (the default rounding mode), at least 1;
// false when the result would pass the length cap, which then goes to
// `tooLong` when asked for.
bool lengthFor (double exact, int& length, double* tooLong)
{
    if (! std::isfinite (exact))
        return false;
    const double rounded = std::nearbyint (exact);
    if (rounded > Audition::maxLoopSamples)
    {
        if (tooLong != nullptr)
            *tooLong = rounded;
        return false;
    }
    length = std::max (1, static_cast<int> (rounded));
    return true;
}

// Samples that are not finite (from a float file, or spread by the resampler
// around one) become silence.
void silenceNonFinite (juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        float* samples = buffer.getWritePointer (ch);
        for (int k = 0; k < buffer.getNumSamples(); ++k)
            if (! std::isfinite (samples[k]))
                samples[k] = 0.0f;
    }
}

// Output samples resampled between two checks of the stop request: well under
// a millisecond of work.
constexpr int resampleChunk = 1 << 15;

// Resamples in chunks so that a long loop can be stopped part way; the
// interpolator keeps its state across chunks, so the result is that of one
// call. False when `stop` answered true (the output is then incomplete).
bool resampleChannel (const float* in, int inCount, float* out, int outCount, double speed,
                      const std::function<bool()>& stop = {})
{
    // Read once the input is used up: the interpolator takes one sample from
    // its input even when none is left, and feeds zeros after it.
    static const float silence = 0.0f;

    juce::LagrangeInterpolator interpolator;
    interpolator.reset();
    int used = 0;
    for (int done = 0; done < outCount;)
    {
        if (stop && stop())
            return false;
        const int count = std::min (resampleChunk, outCount - done);
        if (used < inCount)
            used += interpolator.process (speed, in + used, out + done, count, inCount - used, 0);
        else
            interpolator.process (speed, &silence, out + done, count, 1, 0);
        done += count;
    }
    return true;
}
} // namespace

std::shared_ptr<Audition::LoopPlay> Audition::prepareLoopJob (
    const LoopSrc& source, double hostRate, double stretchRatio, const std::function<bool()>& shouldStop,
    double* tooLongSamples)
{
    auto stop = [&] { return shouldStop && shouldStop(); };

    const int channels = source.audio.getNumChannels();
    const int n = source.audio.getNumSamples();
    const double r = source.sampleRate;
    if (channels < 1 || n < 1 || ! (r >= minLoopSourceRate && r <= maxLoopSourceRate)
        || ! (hostRate >= 8000.0 && hostRate <= 768000.0)
        || ! (stretchRatio >= minStretchRatio && stretchRatio <= maxStretchRatio))
        return nullptr;

    const float* from[2] = { source.audio.getReadPointer (0), source.audio.getReadPointer (std::min (channels - 1, 1)) };

    juce::AudioBuffer<float> work;
    int m = n;
    if (std::abs (r - hostRate) < 1.0)
    {
        if (! lengthFor (n, m, tooLongSamples))
            return nullptr;
        work.setSize (2, n);
        for (int ch = 0; ch < 2; ++ch)
            work.copyFrom (ch, 0, from[ch], n);
    }
    else
    {
        const double speed = r / hostRate;
        if (! lengthFor (n / speed, m, tooLongSamples))
            return nullptr;
        work.setSize (2, m);
        for (int ch = 0; ch < 2; ++ch)
            if (! resampleChannel (from[ch], n, work.getWritePointer (ch), m, speed, shouldStop))
                return nullptr;
    }
    silenceNonFinite (work);

    auto play = std::make_shared<LoopPlay>();
    play->stretchRatio = stretchRatio;

    if (std::abs (stretchRatio - 1.0) < 1e-6)
    {
        play->audio = std::move (work);
    }
    else
    {
        int length = 0;
        if (! lengthFor (m / stretchRatio, length, tooLongSamples))
            return nullptr;
        play->audio.setSize (2, length);

        LoopStretcher stretcher;
        const double rateAsFloat = static_cast<double> (static_cast<float> (hostRate));
        const int block = static_cast<int> (0.12 * rateAsFloat);
        const int interval = static_cast<int> (0.03 * rateAsFloat);
        stretcher.configure (2, block, interval);

        const float* workIn[2] = { work.getReadPointer (0), work.getReadPointer (1) };
        float* out[2] = { play->audio.getWritePointer (0), play->audio.getWritePointer (1) };
        // Stretched as a cycle: a loop of any length stretches, and the peak
        // below sees no start-up or run-out burst. False only when stopped.
        if (! stretchWhole (stretcher, workIn, m, out, length, stop))
            return nullptr;
    }

    const float peak = play->audio.getMagnitude (0, play->audio.getNumSamples());
    play->gain = std::min (0.5f / std::max (peak, 0.001f), 2.0f);
    return play;
}
