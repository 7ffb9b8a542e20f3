/*
 * Checks how LoopStretcher maps frequencies and moves spectral envelopes, by stretching synthetic
 * loops and measuring the result. The helper stretch builds a seeded, configured stretcher, lets
 * each test adjust it, and runs stretchWhole over the whole loop. The harmonics helper builds test
 * signals, and two measurement helpers read pitch from zero crossings and amplitude from a
 * windowed single-frequency correlation. The first test calls mapFrequency directly and needs no
 * audio.
 */
#include "audition/stretch/LoopStretcher.h"
#include "audition/stretch/StretchWhole.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace
{
using Channels = std::vector<std::vector<float>>;
// Every signal here is generated and measured at this rate.
constexpr double rate = 48000.0;

// Stretches a stereo loop by `ratio` with a stretcher set up by `setUp`.
Channels stretch (const Channels& input, double ratio, const std::function<void (LoopStretcher&)>& setUp)
{
    const int m = static_cast<int> (input[0].size());
    // Output length is the input length divided by ratio and rounded, e.g. 96000 samples at ratio
    // 1.2 give 80000.
    const int length = static_cast<int> (std::nearbyint (m / ratio));
    LoopStretcher stretcher;
    stretcher.setSeed (3);
    // Two channels with 5760 and 1440 samples, i.e. 120 ms and 30 ms at 48 kHz.
    stretcher.configure (2, 5760, 1440);
    // The test's settings are applied after configure and before any audio is processed.
    setUp (stretcher);
    Channels output (2, std::vector<float> (static_cast<size_t> (length)));
    const float* in[] = { input[0].data(), input[1].data() };
    float* out[] = { output[0].data(), output[1].data() };
    EXPECT_TRUE (stretchWhole (stretcher, in, m, out, length));
    return output;
}

// Harmonics of f0 with amplitudes from a spectral envelope, same on both channels.
Channels harmonics (double seconds, double f0, const std::function<double (double)>& envelope)
{
    const size_t length = static_cast<size_t> (seconds * rate);
    Channels c (2, std::vector<float> (length, 0.0f));
    for (int h = 1; h * f0 < 8000.0; ++h)
    {
        const double a = envelope (h * f0);
        for (size_t t = 0; t < length; ++t)
            c[0][t] += static_cast<float> (a * std::sin (2.0 * M_PI * h * f0 * static_cast<double> (t) / rate + 0.3 * h));
    }
    c[1] = c[0];
    return c;
}

// Frequency from upward zero crossings, interpolated, over [from, to).
double zeroCrossingFrequency (const std::vector<float>& x, size_t from, size_t to)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t t = from + 1; t < to; ++t)
        if (x[t - 1] < 0.0f && x[t] >= 0.0f)
        {
            // Linear interpolation places the crossing between t-1 and t, e.g. -0.2 then 0.6 gives
            // t-1+0.25.
            const double at = static_cast<double> (t - 1) + x[t - 1] / (x[t - 1] - x[t]);
            // The first crossing only anchors the span, so crossings counts whole periods between
            // first and last.
            if (first < 0.0)
                first = at;
            else
                ++crossings;
            last = at;
        }
    return crossings / (last - first) * rate;
}

// Amplitude of one frequency over [from, to), Hann-windowed.
double amplitudeAt (const std::vector<float>& x, size_t from, size_t to, double frequency)
{
    double re = 0.0, im = 0.0, weight = 0.0;
    for (size_t t = from; t < to; ++t)
    {
        // A Hann window spans exactly [from, to).
        const double w = 0.5 - 0.5 * std::cos (2.0 * M_PI * static_cast<double> (t - from) / static_cast<double> (to - from));
        const double phase = 2.0 * M_PI * frequency * static_cast<double> (t) / rate;
        re += w * x[t] * std::cos (phase);
        im += w * x[t] * std::sin (phase);
        weight += w;
    }
    // For a·sin the windowed correlation has magnitude a/2 times the window sum, so doubling and
    // dividing by weight recovers a.
    return 2.0 * std::hypot (re, im) / weight;
}
} // namespace

TEST (FrequencyMap, MapsByMultiplierBelowTheTonalityLimitAndShiftsAbove)
{
    LoopStretcher stretcher;
    // A default stretcher maps a frequency to itself.
    EXPECT_FLOAT_EQ (stretcher.mapFrequency (0.5f), 0.5f);
    stretcher.setFrequencyMultiplier (2.0f);
    EXPECT_FLOAT_EQ (stretcher.mapFrequency (0.2f), 0.4f);
    EXPECT_FLOAT_EQ (stretcher.mapFrequency (0.5f), 1.0f); // at the limit the multiplier applies
    // Above the limit the output is shifted, not scaled: the limit 0.5 maps to 1.0, so 0.6 maps to
    // 0.6 + 0.5 = 1.1.
    EXPECT_FLOAT_EQ (stretcher.mapFrequency (0.6f), 1.1f);
    stretcher.setTonalityLimit (0.1f);
    // With limit 0.1 mapping to 0.2, 0.3 maps to 0.3 + 0.1 = 0.4.
    EXPECT_FLOAT_EQ (stretcher.mapFrequency (0.3f), 0.4f);

    // Nonsense settings are ignored; a custom map replaces the built-in one,
    // and where it answers nonsense the frequency stays.
    stretcher.setFrequencyMultiplier (std::numeric_limits<float>::quiet_NaN());
    stretcher.setFrequencyMultiplier (-1.0f);
    // 0.05 still doubles to 0.1, so the NaN and negative multipliers left the multiplier at 2.
    EXPECT_FLOAT_EQ (stretcher.mapFrequency (0.05f), 0.1f);
    stretcher.setCustomFrequencyMap ([] (float f) { return f < 0.1f ? 3.0f * f : std::numeric_limits<float>::infinity(); });
    EXPECT_FLOAT_EQ (stretcher.mapFrequency (0.02f), 0.06f);
    // The custom map answers infinity here, so 0.2 comes back unchanged.
    EXPECT_FLOAT_EQ (stretcher.mapFrequency (0.2f), 0.2f);
}

TEST (FrequencyMap, SemitoneShiftMovesASteadyToneByItsRatio)
{
    const double semitone = std::pow (2.0, 1.0 / 12.0);
    struct Case
    {
        double frequency, ratio;
        bool custom;
    };
    for (Case c : { Case { 440.0, 1.0, false }, Case { 220.0, 1.2, false }, Case { 1500.0, 0.8, false }, Case { 440.0, 1.2, true } })
    {
        Channels input (2, std::vector<float> (static_cast<size_t> (2 * rate)));
        for (size_t t = 0; t < input[0].size(); ++t)
        {
            input[0][t] = 0.5f * static_cast<float> (std::sin (2.0 * M_PI * c.frequency * static_cast<double> (t) / rate));
            // Channel 1 is offset by one radian so the two channels differ.
            input[1][t] = 0.5f * static_cast<float> (std::sin (2.0 * M_PI * c.frequency * static_cast<double> (t) / rate + 1.0));
        }
        const Channels output = stretch (input, c.ratio, [&] (LoopStretcher& s) {
            if (c.custom)
                s.setCustomFrequencyMap ([semitone] (float f) { return static_cast<float> (semitone) * f; });
            else
                s.setFrequencyMultiplier (static_cast<float> (semitone));
        });
        // Skipping 0.2 s (9600 samples) at each end keeps the loop's edges out of the measurement.
        const size_t edge = static_cast<size_t> (0.2 * rate);
        for (size_t ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (zeroCrossingFrequency (output[ch], edge, output[ch].size() - edge) / c.frequency, semitone, 1e-3 * semitone)
                << c.frequency << " Hz, ratio " << c.ratio << (c.custom ? ", custom map" : "") << ", channel " << ch;
    }
}

TEST (Formants, EnvelopeStaysOrMovesAsAsked)
{
    // Harmonics of 200 Hz under one formant at 1200 Hz. The strongest output
    // harmonic shows where the envelope went.
    const auto formant = [] (double f) { return 0.05 + 0.3 * std::exp (-std::pow ((f - 1200.0) / 400.0, 2.0)); };
    const Channels input = harmonics (1.5, 200.0, formant);
    struct Case
    {
        float pitch, formants;
        bool compensation;
        double strongest;
    };
    // Pitch 1.5 alone moves the formant with the harmonics to 1800 Hz, and compensation holds it
    // at 1200 Hz. Formants 1.5 alone shift the envelope to 1800 Hz, and neutral settings leave it
    // at 1200 Hz.
    for (Case c : { Case { 1.5f, 1.0f, false, 1800.0 }, Case { 1.5f, 1.0f, true, 1200.0 }, Case { 1.0f, 1.5f, false, 1800.0 },
                    Case { 1.0f, 1.0f, false, 1200.0 } })
    {
        const Channels output = stretch (input, 1.0, [&] (LoopStretcher& s) {
            s.setFrequencyMultiplier (c.pitch);
            s.setFormants (c.formants, c.compensation);
        });
        const double f0 = 200.0 * c.pitch;
        double best = 0.0, bestAmplitude = 0.0;
        // Only output harmonics below 4000 Hz are scanned.
        for (int h = 1; h * f0 < 4000.0; ++h)
        {
            // Samples 12000 to 60000 (0.25 s to 1.25 s) avoid both ends of the 72000-sample loop.
            const double a = amplitudeAt (output[0], 12000, 60000, h * f0);
            if (a > bestAmplitude)
            {
                bestAmplitude = a;
                best = h * f0;
            }
        }
        // Exact equality holds because best is formed as h * f0, e.g. 6 * 300 = 1800 at pitch 1.5.
        EXPECT_EQ (best, c.strongest) << "pitch " << c.pitch << ", formants " << c.formants
                                      << (c.compensation ? ", compensated" : "");
    }
}

TEST (Formants, UnknownFundamentalNeverPoisonsTheOutput)
{
    // Silence, then a tone with no harmonics: the fundamental estimate starts
    // at 0 bins. The formant smoothing must still give finite output.
    Channels input (2, std::vector<float> (static_cast<size_t> (rate), 0.0f));
    // The first half stays silent and the 700 Hz tone fills the second half.
    for (size_t t = input[0].size() / 2; t < input[0].size(); ++t)
        input[0][t] = input[1][t] = 0.5f * static_cast<float> (std::sin (2.0 * M_PI * 700.0 * static_cast<double> (t) / rate));
    // A base of zero and a tiny base both test the formant path against a zero fundamental
    // estimate.
    for (float base : { 0.0f, 1e-9f })
    {
        const Channels output = stretch (input, 1.2, [base] (LoopStretcher& s) {
            s.setFormants (1.3f, false);
            s.setFormantBaseFrequency (base);
        });
        double energy = 0.0;
        for (const auto& channel : output)
            for (float x : channel)
            {
                ASSERT_TRUE (std::isfinite (x)) << "base " << base;
                energy += static_cast<double> (x) * x;
            }
        // The threshold only demands audible output, not a particular level.
        EXPECT_GT (energy, 100.0) << "base " << base;
    }
}
