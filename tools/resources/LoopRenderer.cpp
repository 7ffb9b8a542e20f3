/*
 * Renders a starter loop to interleaved 16-bit stereo. renderLoop lays out each track's steps over
 * the loop with layOut, then renders each sounding step as a Hit with swing, humanised timing and
 * velocity, and open-hat choking. It folds the one-second tail back onto the loop's start, adds
 * circular early reflections with addRoom, saturates and normalises the mix, and dithers it to
 * PCM. All randomness comes from NoiseSource generators seeded from loop.seed, so a loop renders
 * the same way on each run.
 */
#include "LoopRenderer.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
// Strips bar separators and spaces: "x...|x..." becomes "x...x...".
std::string stepsOf (const char* text)
{
    std::string steps;
    for (const char* c = text; *c != 0; ++c)
        if (*c != '|' && *c != ' ')
            steps += *c;
    return steps;
}

// The track's steps over the whole loop: its pattern repeated, the fill last.
std::string layOut (const DrumTrack& track, size_t totalSteps)
{
    const auto pattern = stepsOf (track.pattern);
    std::string steps (totalSteps, '.');
    if (pattern.empty())
        return steps;

    for (size_t i = 0; i < totalSteps; ++i)
        steps[i] = pattern[i % pattern.size()];

    if (track.fill != nullptr)
    {
        const auto fill = stepsOf (track.fill);
        const auto n = std::min (fill.size(), totalSteps);
        // The fill replaces the loop's last steps with its own last steps. Pattern "x..." over 16
        // steps with fill "xxoX" leaves steps 12 to 15 as xxoX, and a fill longer than the loop
        // keeps only its tail. An empty pattern returns all rests before the fill is read.
        std::copy (fill.end() - (long) n, fill.end(), steps.end() - (long) n);
    }
    return steps;
}

double velocityOf (char c)
{
    switch (c)
    {
        case 'X': return 1.0;
        case 'x': return 0.78;
        case 'o': return 0.42;
        default: return 0.0;
    }
}

bool isHat (Voice v) { return v == Voice::closedHat || v == Voice::openHat; }

// A few early reflections, read circularly so the loop point stays seamless.
void addRoom (StereoBuffer& mix)
{
    const auto n = mix.frames();
    // Taps read from an unchanged copy, so reflections are not reflected again.
    const StereoBuffer dry = mix;
    struct Tap
    {
        size_t delay;
        double gain;
        bool cross;
    };
    static constexpr Tap leftTaps[] = { { 573, 0.10, true }, { 1279, 0.07, false }, { 2201, 0.04, true } };
    static constexpr Tap rightTaps[] = { { 749, 0.10, true }, { 1013, 0.07, false }, { 2477, 0.04, true } };

    for (size_t i = 0; i < n; ++i)
    {
        for (const auto& tap : leftTaps)
        {
            // The index wraps round the loop, so the loop's end feeds its start: with n = 1000, a
            // 573-frame tap at frame 0 reads frame 427. Cross taps read the opposite channel.
            const size_t j = (i + n - tap.delay % n) % n;
            mix.left[i] += tap.gain * (tap.cross ? dry.right[j] : dry.left[j]);
        }
        for (const auto& tap : rightTaps)
        {
            const size_t j = (i + n - tap.delay % n) % n;
            mix.right[i] += tap.gain * (tap.cross ? dry.left[j] : dry.right[j]);
        }
    }
}
} // namespace

int64_t loopFrames (const StarterLoop& loop, int sampleRate)
{
    // 16 beats at 120 bpm and 48000 Hz give 8 s, or 384000 frames.
    return std::llround ((double) loop.beats * 60.0 / (double) loop.bpm * (double) sampleRate);
}

std::vector<int16_t> renderLoop (const StarterLoop& loop, int sampleRate)
{
    const auto frames = (size_t) loopFrames (loop, sampleRate);
    const auto tail = (size_t) sampleRate;
    // One step is a sixteenth note, four per beat; at 120 bpm and 48 kHz that is 6000 samples.
    const double stepLength = 60.0 / loop.bpm / 4.0 * sampleRate;
    const size_t totalSteps = (size_t) loop.beats * 4;

    // Three generators come from one seed: noise for the voices, humanise for timing and velocity,
    // and dither for the output. Each draws in a fixed order.
    NoiseSource noise { loop.seed };
    NoiseSource humanise { loop.seed ^ 0x5bd1e995u };
    StereoBuffer mix (frames + tail);

    std::vector<std::string> laidOut;
    for (const auto& track : loop.tracks)
        laidOut.push_back (layOut (track, totalSteps));

    auto stepStart = [&] (size_t step) {
        // Odd steps are pushed later by swing times a step: swing 0.1 puts step 1 at 6600 instead
        // of 6000.
        return (double) step * stepLength + (step % 2 == 1 ? loop.swing * stepLength : 0.0);
    };

    for (size_t t = 0; t < loop.tracks.size(); ++t)
    {
        const auto& track = loop.tracks[t];
        const auto& steps = laidOut[t];

        for (size_t s = 0; s < totalSteps; ++s)
        {
            const double base = velocityOf (steps[s]);
            if (base <= 0)
                continue;

            // Accents sit on the grid; the rest drift by up to a millisecond.
            double start = stepStart (s);
            // The drift is up to a millisecond, 48 samples at 48 kHz. Step 0 never moves, and
            // std::max keeps every start at zero or later.
            if (steps[s] != 'X' && s != 0)
                start += humanise.bipolar() * 0.001 * sampleRate;

            // A maxSeconds of 10 is longer than every voice, so only a choked open hat is cut
            // short. Velocity varies by up to 8% and stays within 0.05 to 1.
            Hit hit { track.voice, std::max (0.0, start),
                      std::clamp (base * (1.0 + 0.08 * humanise.bipolar()), 0.05, 1.0),
                      track.pan, 10.0, track.pitch };

            // An open hat is choked by the next hat of either kind, wrapping round the loop.
            if (track.voice == Voice::openHat)
            {
                // k runs up to totalSteps so the search wraps; with no other hat, the open hat's
                // own step one loop later ends it. stepStart(s + k) takes the unwrapped step, so
                // the end lies after the start. Because totalSteps is a multiple of four, the
                // swing matches that of the wrapped step.
                for (size_t k = 1; k <= totalSteps; ++k)
                {
                    const size_t next = (s + k) % totalSteps;
                    bool hatThere = false;
                    for (size_t o = 0; o < loop.tracks.size(); ++o)
                        hatThere = hatThere || (isHat (loop.tracks[o].voice) && velocityOf (laidOut[o][next]) > 0);
                    if (hatThere)
                    {
                        const double end = stepStart (s + k);
                        // An open hat at step 2 with the next hat at step 4, no swing and
                        // 6000-sample steps lasts about 12000 samples, or 0.25 s at 48 kHz.
                        hit.maxSeconds = (end - start) / sampleRate;
                        break;
                    }
                }
            }

            renderHit (hit, sampleRate, noise, mix);
        }
    }

    for (size_t i = 0; i < tail; ++i)
    {
        // Samples rendered past the loop's end wrap to its start, so a hit near the end rings on
        // across the loop point; i % frames wraps again if the loop is shorter than the tail.
        mix.left[i % frames] += mix.left[frames + i];
        mix.right[i % frames] += mix.right[frames + i];
    }
    mix.left.resize (frames);
    mix.right.resize (frames);

    addRoom (mix);

    // Into a gentle bus saturation at a fixed drive, then a peak of -1 dBFS.
    double rawPeak = 0;
    for (size_t i = 0; i < frames; ++i)
        rawPeak = std::max ({ rawPeak, std::abs (mix.left[i]), std::abs (mix.right[i]) });
    // drive brings the raw peak to 1.3 before tanh; a silent mix gets zero drive and zero scale
    // rather than a division by zero.
    const double drive = rawPeak > 0 ? 1.3 / rawPeak : 0.0;

    double peak = 0;
    for (size_t i = 0; i < frames; ++i)
    {
        mix.left[i] = std::tanh (drive * mix.left[i]);
        mix.right[i] = std::tanh (drive * mix.right[i]);
        peak = std::max ({ peak, std::abs (mix.left[i]), std::abs (mix.right[i]) });
    }
    // 0.891 is -1 dBFS.
    const double scale = peak > 0 ? 0.891 / peak : 0.0;

    std::vector<int16_t> pcm (frames * 2);
    NoiseSource dither { loop.seed ^ 0x68e31da4u };
    for (size_t i = 0; i < frames; ++i)
    {
        for (int c = 0; c < 2; ++c)
        {
            const double x = (c == 0 ? mix.left[i] : mix.right[i]) * scale * 32767.0;
            // Triangular dither of one step, so quiet tails fade rather than buzz.
            const double d = 0.5 * (dither.bipolar() + dither.bipolar());
            // Samples are interleaved, left then right. Half the sum of two uniform draws gives
            // dither in [-1, 1) of one step, and the clamp keeps the rounded value within int16.
            pcm[i * 2 + (size_t) c] = (int16_t) std::clamp (std::lround (x + d), -32768l, 32767l);
        }
    }
    return pcm;
}
