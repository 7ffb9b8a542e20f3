#include "audition/stretch/LoopStretcher.h"
#include "audition/stretch/StretchWhole.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <tuple>
#include <type_traits>
#include <vector>

namespace
{
using Channels = std::vector<std::vector<float>>;

struct Sizes
{
    int blockSamples, interval;
    size_t fftSize, bands, ringLength;
    int inputLatency, outputLatency;
};

std::ostream& operator<< (std::ostream& os, const Sizes& s)
{
    return os << "block " << s.blockSamples << ", interval " << s.interval;
}

// Drives a stretcher the way the loop preparation does: configured for the
// host rate, the whole loop stretched as a cycle by stretchWhole.
Channels stretchLoop (const Channels& input, double ratio, double hostRate, std::optional<uint32_t> seed = {})
{
    const int m = static_cast<int> (input[0].size());
    const int length = std::max (1, static_cast<int> (std::nearbyint (m / ratio)));
    const double rate = static_cast<float> (hostRate);
    LoopStretcher stretcher;
    if (seed)
        stretcher.setSeed (*seed);
    stretcher.configure (2, static_cast<int> (0.12 * rate), static_cast<int> (0.03 * rate));

    Channels output (2, std::vector<float> (static_cast<size_t> (length), std::numeric_limits<float>::quiet_NaN()));
    const float* in[] = { input[0].data(), input[1].data() };
    float* out[] = { output[0].data(), output[1].data() };
    stretchWhole (stretcher, in, m, out, length);
    return output;
}

Channels tone (size_t length, double frequency, double rate, float amplitude)
{
    Channels c (2, std::vector<float> (length));
    for (size_t t = 0; t < length; ++t)
    {
        const double phase = 2.0 * M_PI * frequency * static_cast<double> (t) / rate;
        c[0][t] = amplitude * static_cast<float> (std::sin (phase));
        c[1][t] = amplitude * static_cast<float> (std::sin (phase + 0.5));
    }
    return c;
}

// Frequency from upward zero crossings (interpolated), RMS level, over a range.
std::pair<double, double> measureTone (const std::vector<float>& x, size_t from, size_t to, double rate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    double sum = 0.0;
    for (size_t t = from; t < to; ++t)
    {
        sum += static_cast<double> (x[t]) * x[t];
        if (t > from && x[t - 1] < 0.0f && x[t] >= 0.0f)
        {
            const double at = static_cast<double> (t - 1) + x[t - 1] / (x[t - 1] - x[t]);
            if (first < 0.0)
                first = at;
            else
                ++crossings;
            last = at;
        }
    }
    return { crossings / (last - first) * rate, std::sqrt (sum / static_cast<double> (to - from)) };
}
} // namespace

class StretcherSizes : public ::testing::TestWithParam<Sizes>
{};

// The job's block and interval at 22050, 32000, 44100, 48000 and 96000 Hz.
INSTANTIATE_TEST_SUITE_P (HostRates, StretcherSizes,
                          ::testing::Values (Sizes { 2646, 661, 3072, 1536, 3308, 1322, 1324 },
                                             Sizes { 3840, 960, 4096, 2048, 4801, 1920, 1920 },
                                             Sizes { 5292, 1323, 6144, 3072, 6616, 2646, 2646 },
                                             Sizes { 5760, 1440, 6144, 3072, 7201, 2880, 2880 },
                                             Sizes { 11520, 2880, 12288, 6144, 14401, 5760, 5760 }));

TEST_P (StretcherSizes, ConfigureGivesTransformSizeRingAndLatencies)
{
    const Sizes s = GetParam();
    LoopStretcher stretcher;
    stretcher.configure (2, s.blockSamples, s.interval);
    const StretchStft& stft = stretcher.stftView();
    EXPECT_EQ (stft.getFftSize(), s.fftSize);
    EXPECT_EQ (stft.getBands(), s.bands);
    EXPECT_EQ (stft.getRingLength(), s.ringLength);
    EXPECT_EQ (stretcher.inputLatency(), s.inputLatency);
    EXPECT_EQ (stretcher.outputLatency(), s.outputLatency);
}

// It holds pointers into its own buffers: a copy would write into the original's.
static_assert (! std::is_copy_constructible_v<LoopStretcher> && ! std::is_copy_assignable_v<LoopStretcher>);

TEST (LoopStretcher, TransformSizeCoversTheBlockWithSmallFactors)
{
    for (auto [block, fftSize] : std::vector<std::pair<int, size_t>> { { 10584, 12288 }, { 23040, 24576 }, { 1, 4 }, { 100, 128 }, { 420, 512 } })
    {
        LoopStretcher stretcher;
        stretcher.configure (2, block, block / 4 + 1);
        EXPECT_EQ (stretcher.stftView().getFftSize(), fftSize) << "block " << block;
    }
}

struct ToneCase
{
    double rate, frequency, ratio;
};

std::ostream& operator<< (std::ostream& os, const ToneCase& c)
{
    return os << c.frequency << " Hz at " << c.rate << " Hz, ratio " << c.ratio;
}

class StretchedTone : public ::testing::TestWithParam<ToneCase>
{};

INSTANTIATE_TEST_SUITE_P (Ratios, StretchedTone,
                          ::testing::Values (ToneCase { 48000, 1000, 0.8 }, ToneCase { 48000, 1000, 1.25 },
                                             ToneCase { 44100, 440, 1.25 }, ToneCase { 44100, 3000, 0.8 },
                                             ToneCase { 96000, 220, 1.2 }));

TEST_P (StretchedTone, KeepsItsFrequencyAndLevelAwayFromTheEdges)
{
    const ToneCase c = GetParam();
    const size_t length = static_cast<size_t> (3 * c.rate);
    const Channels output = stretchLoop (tone (length, c.frequency, c.rate, 0.5f), c.ratio, c.rate, 1u);
    const size_t outLength = output[0].size();
    EXPECT_EQ (outLength, static_cast<size_t> (std::nearbyint (length / c.ratio)));

    const size_t edge = static_cast<size_t> (0.5 * c.rate);
    for (size_t ch = 0; ch < 2; ++ch)
    {
        const auto [frequency, level] = measureTone (output[ch], edge, outLength - edge, c.rate);
        EXPECT_NEAR (frequency, c.frequency, 5e-4 * c.frequency) << "channel " << ch;
        EXPECT_NEAR (level, 0.5 / std::sqrt (2.0), 0.01 * 0.5 / std::sqrt (2.0)) << "channel " << ch;
    }
}

TEST (LoopStretcher, WorkedExampleWritesEverySampleOfTheStretchedLoop)
{
    // 192000 samples at 100 BPM to 120 BPM at 48000 Hz.
    const Channels input = tone (192000, 150.0, 48000.0, 0.3f);
    const Channels output = stretchLoop (input, 1.2, 48000.0, 3u);
    ASSERT_EQ (output[0].size(), 160000u);
    for (const auto& channel : output)
        for (size_t t = 0; t < channel.size(); ++t)
            ASSERT_TRUE (std::isfinite (channel[t])) << "t = " << t;
}

TEST (LoopStretcher, SeededRunsAreReproducibleAndTheSeedMatters)
{
    Channels input = tone (24000, 700.0, 48000.0, 0.4f);
    for (size_t t = 0; t < input[0].size(); t += 4000)
        input[0][t] += 0.5f; // clicks, so the draws change more than rounding

    // A playback rate of a third makes the time factor 3: the vertical phase
    // predictions draw random shifts.
    const Channels a = stretchLoop (input, 1.0 / 3.0, 48000.0, 42u);
    EXPECT_EQ (a, stretchLoop (input, 1.0 / 3.0, 48000.0, 42u));
    EXPECT_NE (a, stretchLoop (input, 1.0 / 3.0, 48000.0, 43u));
}

TEST (LoopStretcher, IdenticalChannelsStayIdentical)
{
    Channels input = tone (96000, 523.0, 48000.0, 0.4f);
    input[1] = input[0];
    const Channels output = stretchLoop (input, 0.8, 48000.0, 9u);
    float worst = 0.0f;
    for (size_t t = 0; t < output[0].size(); ++t)
        worst = std::max (worst, std::abs (output[1][t] - output[0][t]));
    // Bands quieter than the 1e-15 floor fall back to each channel's own
    // input phase, so equality holds to far below the tone, not to the bit.
    EXPECT_LT (worst, 5e-4f);
}

// Two channels take a shorter road through the vertical step than more do:
// a silent third channel, never the loudest, must change nothing of the first
// two, bit for bit, while the loudest of those two changes from band to band.
TEST (LoopStretcher, TwoChannelsGiveWhatTheyGiveBesideASilentThird)
{
    const size_t length = 48000;
    Channels input (3, std::vector<float> (length, 0.0f));
    uint32_t noise = 5;
    for (size_t t = 0; t < length; ++t)
    {
        noise = noise * 1664525u + 1013904223u;
        const float hiss = static_cast<float> (noise >> 8) / 16777216.0f - 0.5f;
        input[0][t] = 0.3f * static_cast<float> (std::sin (0.05 * static_cast<double> (t))) + 0.2f * hiss;
        input[1][t] = 0.3f * static_cast<float> (std::sin (0.13 * static_cast<double> (t))) - 0.25f * hiss * hiss;
    }
    const auto stretch = [&] (int channels) {
        LoopStretcher stretcher;
        stretcher.setSeed (1);
        stretcher.configure (channels, 5760, 1440);
        const int out = 40000;
        const float rate = static_cast<float> (length) / static_cast<float> (out);
        const int seek = static_cast<int> (static_cast<float> (stretcher.outputLatency()) * rate
                                           + static_cast<float> (stretcher.inputLatency()));
        Channels output (static_cast<size_t> (channels), std::vector<float> (static_cast<size_t> (out)));
        std::vector<const float*> in;
        std::vector<float*> to;
        for (int c = 0; c < channels; ++c)
        {
            in.push_back (input[static_cast<size_t> (c)].data());
            to.push_back (output[static_cast<size_t> (c)].data());
        }
        stretcher.seek (in.data(), seek);
        for (auto& p : in)
            p += seek;
        const int mainPass = out - static_cast<int> (static_cast<float> (seek) / rate);
        stretcher.process (in.data(), static_cast<int> (length) - seek, to.data(), mainPass);
        for (auto& p : to)
            p += mainPass;
        stretcher.flush (to.data(), out - mainPass, rate);
        output.resize (2);
        return output;
    };
    EXPECT_EQ (stretch (2), stretch (3));
}

TEST (LoopStretcher, LoopShorterThanTheStretchersBlockStillStretches)
{
    // 1000 samples, far fewer than the 6336 the stretcher's start-up takes at
    // 48 kHz and ratio 1.2: the loop is repeated around itself and sounds.
    const Channels output = stretchLoop (tone (1000, 480.0, 48000.0, 0.5f), 1.2, 48000.0, 2u);
    ASSERT_EQ (output[0].size(), 833u);
    float peak = 0.0f;
    for (const auto& channel : output)
        for (float x : channel)
        {
            ASSERT_TRUE (std::isfinite (x));
            peak = std::max (peak, std::abs (x));
        }
    EXPECT_NEAR (peak, 0.5f, 0.05f);
}

TEST (LoopStretcher, StretchedLoopKeepsItsLevelAcrossTheWrap)
{
    // A steady tone must neither burst nor fade at the loop's ends: every 5 ms
    // window, including those across the wrap, stays at the tone's level, and
    // the peak the playback gain is taken from stays at the tone's amplitude.
    struct Case
    {
        double rate, frequency, ratio;
    };
    for (Case c : { Case { 48000, 1000, 1.2 }, Case { 48000, 441, 1.2 }, Case { 44100, 300, 0.8 }, Case { 48000, 2500, 1.5 } })
    {
        const Channels output = stretchLoop (tone (static_cast<size_t> (2 * c.rate), c.frequency, c.rate, 0.8f), c.ratio, c.rate, 4u);
        const size_t length = output[0].size();
        const size_t window = static_cast<size_t> (0.005 * c.rate);
        const double level = 0.8 / std::sqrt (2.0);
        for (size_t ch = 0; ch < 2; ++ch)
        {
            float peak = 0.0f;
            for (float x : output[ch])
                peak = std::max (peak, std::abs (x));
            EXPECT_LT (peak, 0.8f * 1.06f) << c.frequency << " Hz, channel " << ch;
            for (size_t start = 0; start < length; start += window / 2)
            {
                double sum = 0.0;
                for (size_t t = 0; t < window; ++t)
                {
                    const double x = output[ch][(start + t) % length];
                    sum += x * x;
                }
                const double db = 20.0 * std::log10 (std::sqrt (sum / static_cast<double> (window)) / level);
                ASSERT_NEAR (db, 0.0, 0.5) << c.frequency << " Hz, ratio " << c.ratio << ", channel " << ch
                                           << ", window from " << start << " of " << length;
            }
        }
    }
}

TEST (LoopStretcher, SilentGapStaysWhereTheLoopHasItAtEveryRatio)
{
    // A tone that stops dead, a long digital silence, the tone again (joined
    // to the first across the wrap). Laid out in output time, so the tone
    // ends at 500 ms and comes back at 1250 ms of a 1750 ms stretched loop
    // whatever the ratio. The silence is long enough for the stretcher's
    // long-silence shortcut, which must not move the end of the first tone.
    const double rate = 48000.0, toneEnd = 0.5, toneBack = 1.25, loopEnd = 1.75;
    const double window = 0.005, level = 0.5 / std::sqrt (2.0);
    for (double ratio : { 1.2, 2.0, 4.0, 16.0 })
    {
        const auto inputAt = [&] (double outputSeconds) { return static_cast<size_t> (std::lround (outputSeconds * ratio * rate)); };
        Channels input = tone (inputAt (loopEnd), 1000.0, rate, 0.5f);
        for (auto& channel : input)
            std::fill (channel.begin() + static_cast<long> (inputAt (toneEnd)), channel.begin() + static_cast<long> (inputAt (toneBack)), 0.0f);
        const Channels output = stretchLoop (input, ratio, rate, 6u);

        // Level in dB against the tone of the 5 ms from `start` seconds, both channels.
        const auto levelAt = [&] (double start) {
            double sum = 0.0;
            const size_t from = static_cast<size_t> (start * rate), count = static_cast<size_t> (window * rate);
            for (const auto& channel : output)
                for (size_t t = from; t < from + count; ++t)
                    sum += static_cast<double> (channel[t]) * channel[t];
            return 10.0 * std::log10 (sum / static_cast<double> (2 * count) / (level * level) + 1e-30);
        };
        // Where the level first falls below -6 dB walking from `from` by `step`,
        // within a tenth of a second.
        const auto halfLevel = [&] (double from, double step) {
            double t = from;
            for (int i = 0; i < 100 && levelAt (t - window / 2) >= -6.0; ++i)
                t += step;
            return t;
        };

        // Steady tone an interval (30 ms) away from its edges; silence half a
        // block (60 ms) away from them; each edge where the input has it.
        double toneLow = 0.0, toneHigh = -100.0, gapHigh = -300.0;
        for (auto [from, to] : { std::pair { 0.03, toneEnd - 0.03 }, std::pair { toneBack + 0.03, loopEnd } })
            for (double t = from; t + window <= to; t += window)
            {
                toneLow = std::min (toneLow, levelAt (t));
                toneHigh = std::max (toneHigh, levelAt (t));
            }
        for (double t = toneEnd + 0.06; t + window <= toneBack - 0.06; t += window)
            gapHigh = std::max (gapHigh, levelAt (t));
        EXPECT_GT (toneLow, -1.5) << "ratio " << ratio;
        EXPECT_LT (toneHigh, 1.5) << "ratio " << ratio;
        EXPECT_LT (gapHigh, -50.0) << "ratio " << ratio;
        EXPECT_NEAR (halfLevel (toneEnd - 0.03, 0.001), toneEnd, 0.01) << "ratio " << ratio << ", tone's end";
        EXPECT_NEAR (halfLevel (toneBack + 0.03, -0.001), toneBack, 0.01) << "ratio " << ratio << ", tone's return";
    }
}

TEST (LoopStretcher, WrapOfAStretchedToneStepsNoFurtherThanTheSeamCrossfadeAllows)
{
    // Stretched lengths that end part-way through a period, so the loop's end
    // and start meet out of phase. Across the wrap the largest step from one
    // sample to the next may exceed the tone's own by no more than a linear
    // half-millisecond fade between two signals within the peak can add.
    struct Case
    {
        double frequency, ratio;
    };
    const double rate = 48000.0;
    const float amplitude = 0.8f;
    const size_t seam = 24, near = 240;
    for (Case c : { Case { 1000, 1.2 }, Case { 1000, 1.5 }, Case { 441, 0.8 }, Case { 97, 1.2 } })
    {
        const Channels output = stretchLoop (tone (static_cast<size_t> (2 * rate), c.frequency, rate, amplitude), c.ratio, rate, 4u);
        const size_t length = output[0].size();
        for (size_t ch = 0; ch < 2; ++ch)
        {
            float elsewhere = 0.0f, acrossWrap = 0.0f;
            for (size_t t = 0; t < length; ++t)
            {
                const float step = std::abs (output[ch][(t + 1) % length] - output[ch][t]);
                float& worst = t < near || t >= length - near ? acrossWrap : elsewhere;
                worst = std::max (worst, step);
            }
            EXPECT_LE (acrossWrap, elsewhere + 2.0f * amplitude / seam)
                << c.frequency << " Hz, ratio " << c.ratio << ", channel " << ch << ", elsewhere " << elsewhere;
        }
    }
}

TEST (LoopStretcher, CancellationIsPolledEveryIntervalAndStopsAtOnce)
{
    const Channels input = tone (96000, 440.0, 48000.0, 0.5f);
    const float* in[] = { input[0].data(), input[1].data() };
    Channels output (2, std::vector<float> (80000));
    float* out[] = { output[0].data(), output[1].data() };

    int polls = 0;
    LoopStretcher whole;
    whole.configure (2, 5760, 1440);
    EXPECT_TRUE (stretchWhole (whole, in, 96000, out, 80000, [&] { return ++polls < 0; }));
    EXPECT_GE (polls, 80000 / 1440);

    for (int stopAt : { 1, 2, 10 })
    {
        polls = 0;
        LoopStretcher stretcher;
        stretcher.configure (2, 5760, 1440);
        EXPECT_FALSE (stretchWhole (stretcher, in, 96000, out, 80000, [&] { return ++polls >= stopAt; }));
        EXPECT_EQ (polls, stopAt);
    }
}

TEST (LoopStretcher, LongSilenceCopiesTheSilentInputCycled)
{
    LoopStretcher stretcher;
    stretcher.configure (2, 5760, 1440);
    std::vector<float> quiet (2 * 5760, 0.0f);
    std::vector<float> out0 (2 * 5760), out1 (2 * 5760);
    const float* in[] = { quiet.data(), quiet.data() };
    float* out[] = { out0.data(), out1.data() };
    stretcher.seek (in, 0);
    stretcher.process (in, static_cast<int> (quiet.size()), out, static_cast<int> (out0.size()));

    // Below the silence threshold but not zero, so a copy is recognisable.
    const std::vector<float> faint { 1e-12f, -2e-12f, 3e-12f };
    const float* faintIn[] = { faint.data(), faint.data() };
    std::vector<float> copy0 (7), copy1 (7);
    float* copyOut[] = { copy0.data(), copy1.data() };
    stretcher.process (faintIn, 3, copyOut, 7);
    for (size_t i = 0; i < 7; ++i)
    {
        EXPECT_EQ (copy0[i], faint[i % 3]) << "i = " << i;
        EXPECT_EQ (copy1[i], faint[i % 3]) << "i = " << i;
    }
}

TEST (LoopStretcher, NonFiniteAndAbsurdlyLargeInputNeverMakesNonFiniteOutput)
{
    Channels input = tone (48000, 440.0, 48000.0, 0.5f);
    input[0][9000] = std::numeric_limits<float>::quiet_NaN();
    input[1][20000] = std::numeric_limits<float>::infinity();
    input[0][30000] = -std::numeric_limits<float>::infinity();
    input[1][40000] = 1e30f;
    input[0][41000] = -std::numeric_limits<float>::max();
    const Channels output = stretchLoop (input, 1.25, 48000.0, 1u);
    for (const auto& channel : output)
        for (size_t t = 0; t < channel.size(); ++t)
            ASSERT_TRUE (std::isfinite (channel[t])) << "t = " << t;
}

TEST (LoopStretcher, OddCountsNeverReachOutsideTheCallersBuffers)
{
    // Exactly sized buffers: the sanitizer build reports any read or write past them.
    struct Call
    {
        int inputs, outputs;
    };
    for (Call call : { Call { 0, 5000 }, Call { 7, 20000 }, Call { 20000, 3 }, Call { -5, 100 }, Call { 100, -5 },
                       Call { 1, 1 }, Call { 16777217, 1 } })
    {
        LoopStretcher stretcher;
        stretcher.configure (2, 5760, 1440);
        std::vector<float> seekInput (3000, 0.1f);
        const float* seekIn[] = { seekInput.data(), seekInput.data() };
        stretcher.seek (seekIn, static_cast<int> (seekInput.size()));

        std::vector<float> in (static_cast<size_t> (std::max (call.inputs, 0)), 0.25f);
        std::vector<float> o0 (static_cast<size_t> (std::max (call.outputs, 0))), o1 (o0.size());
        const float* inputs[] = { in.data(), in.data() };
        float* outputs[] = { o0.data(), o1.data() };
        stretcher.process (inputs, call.inputs, outputs, call.outputs);
        for (float x : o0)
            ASSERT_TRUE (std::isfinite (x)) << call.inputs << " -> " << call.outputs;

        std::vector<float> f0 (300), f1 (300);
        float* flushOut[] = { f0.data(), f1.data() };
        stretcher.flush (flushOut, 300, std::numeric_limits<float>::quiet_NaN());
        stretcher.flush (flushOut, -4, 1.0f);
    }
}

TEST (LoopStretcher, DegenerateConfigurationsStayUsable)
{
    for (auto [channels, block, interval] : std::vector<std::tuple<int, int, int>> { { 1, 0, 0 }, { 0, -5, 3 }, { 2, 64, 500 }, { 1, 1, 1 }, { 2, 1024, 1 }, { 2, 5760, 4 } })
        for (WindowShape shape : { WindowShape::kaiser, WindowShape::confinedGaussian })
        {
            LoopStretcher stretcher;
            stretcher.configure (channels, block, interval, shape);
            std::vector<float> in (400, 0.3f), out (600);
            const float* inputs[] = { in.data(), in.data() };
            float* outputs[] = { out.data(), out.data() };
            stretcher.seek (inputs, 50);
            stretcher.process (inputs, 400, outputs, 600);
            stretcher.flush (outputs, 100, 1.0f);
            for (float x : out)
                ASSERT_TRUE (std::isfinite (x)) << channels << ", " << block << ", " << interval << ", shape " << static_cast<int> (shape);
        }

    // Never configured: nothing to do, nothing touched.
    LoopStretcher idle;
    std::vector<float> out (10, 7.0f);
    float* outputs[] = { out.data(), out.data() };
    idle.process (nullptr, 0, outputs, 10);
    idle.flush (outputs, 10, 1.0f);
    const std::vector<float> in (10, 0.5f);
    const float* inputs[] = { in.data(), in.data() };
    EXPECT_FALSE (stretchWhole (idle, inputs, 10, outputs, 10));
    EXPECT_EQ (out, std::vector<float> (10, 7.0f));
}

TEST (LoopStretcher, ConfinedGaussianWindowStretchesAsWell)
{
    // Its peak sits one before the middle, so the two latencies differ by 2.
    LoopStretcher stretcher;
    stretcher.setSeed (5);
    stretcher.configure (2, 5760, 1440, WindowShape::confinedGaussian);
    EXPECT_EQ (stretcher.inputLatency(), 2881);
    EXPECT_EQ (stretcher.outputLatency(), 2879);

    const Channels input = tone (96000, 1000.0, 48000.0, 0.5f);
    Channels output (2, std::vector<float> (76800));
    const float* in[] = { input[0].data(), input[1].data() };
    float* out[] = { output[0].data(), output[1].data() };
    ASSERT_TRUE (stretchWhole (stretcher, in, 96000, out, 76800));
    for (size_t ch = 0; ch < 2; ++ch)
    {
        const auto [frequency, level] = measureTone (output[ch], 4800, 72000, 48000.0);
        EXPECT_NEAR (frequency, 1000.0, 0.5) << "channel " << ch;
        EXPECT_NEAR (level, 0.5 / std::sqrt (2.0), 0.01 * 0.5 / std::sqrt (2.0)) << "channel " << ch;
    }
}
