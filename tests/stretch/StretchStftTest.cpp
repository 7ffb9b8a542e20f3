/*
 * Tests the overlap windows and the StretchStft frame engine: window shapes and their
 * normalisation, an analyse, mix and synthesise loop that must give back a fixed mix of random
 * inputs after a fixed delay, and the output ring with its window sums. Each engine is set up in
 * one order, resize, setLayout, setWindow, then reset, before any input is written or any frame is
 * analysed or synthesised. Each loop step writes one interval per channel, advances the input,
 * analyses, fills the spectra, synthesises, reads one interval and then advances the output.
 */
#include "audition/stretch/StretchStft.h"
#include "audition/stretch/StretchWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace
{
// Builds a one-in, one-out engine in the setup order every test here uses, with setWindow's
// default shape.
StretchStft makeStft (size_t fftSize, size_t block, size_t interval, float weight)
{
    StretchStft stft;
    stft.resize (fftSize);
    stft.setLayout (1, 1, block, interval);
    stft.setWindow (interval);
    stft.reset (weight);
    return stft;
}

// p[i] = analysis * synthesis * fftSize, the window product one frame adds.
double product (const StretchStft& stft, size_t i)
{
    const float w = stft.getWindow()[i];
    // The product is formed in float before it is widened, so it carries float rounding; the
    // checks that use it allow a relative 1e-3.
    return static_cast<double> (w * w * static_cast<float> (stft.getFftSize()));
}
} // namespace

TEST (StretchWindow, KaiserAt44100HzHasTheExpectedShapeAndNormalisation)
{
    const size_t block = 5292, interval = 1323;
    std::vector<float> window (block);
    // The block is four intervals (5292 / 1323 = 4), and that ratio is what the window is given.
    kaiserWindow (window, static_cast<double> (block) / interval);

    // Beta is recomputed here and pinned to a number, and the edge sample must equal 1 / I0(beta),
    // as a Kaiser window of that beta has at its ends.
    const double a = 8.0 / 49.0 + 4.0;
    const double beta = M_PI * std::sqrt (a * a / 4.0 - 1.0);
    EXPECT_NEAR (beta, 5.735617, 1e-6);
    EXPECT_NEAR (window[0], 1.0 / besselI0 (beta), 1e-7);
    EXPECT_NEAR (window[0], 0.01892, 1e-5);
    // Sample 2646 is block / 2, the centre, where the window before normalisation is exactly 1.
    EXPECT_FLOAT_EQ (window[2646], 1.0f);

    // Normalisation scales the peak below 1 so that the squared samples sharing a phase modulo the
    // interval sum to 1 for every phase; analysis and synthesis with this one window then add up
    // to unity.
    normaliseForOverlap (window, interval);
    EXPECT_EQ (windowPeak (window), 2646u);
    EXPECT_NEAR (window[2646], 0.81613, 1e-5);
    for (size_t phase = 0; phase < interval; ++phase)
    {
        double sum = 0.0;
        // Each phase gathers block / interval = 4 samples: phase, phase + 1323, phase + 2646 and
        // phase + 3969.
        for (size_t i = phase; i < block; i += interval)
            sum += static_cast<double> (window[i]) * window[i];
        ASSERT_NEAR (sum, 1.0, 1e-6) << "phase " << phase;
    }
}

TEST (StretchWindow, BesselSeriesStopsAtTheFirstTermNotAboveTheLimit)
{
    EXPECT_DOUBLE_EQ (besselI0 (0.0), 1.0);
    // x = 0.02: the second term, 1e-4, is not above the limit and is left out.
    EXPECT_DOUBLE_EQ (besselI0 (0.02), 1.0);
    // Compared with the true value, with a tolerance wide enough for where the series is cut off.
    EXPECT_NEAR (besselI0 (1.0), 1.2660658777520082, 1e-5);
}

TEST (StretchStft, AnalysisThenSynthesisReproducesTheInputInSteadyState)
{
    // Each synthesised channel gets a fixed mix of the analysed spectra, so the
    // output is the same mix of the inputs: one analysed channel spread to
    // three, two mixed down to one, and both window shapes.
    struct Case
    {
        WindowShape shape;
        size_t analysed, synthesised;
        std::vector<std::vector<float>> mix; // [synthesised][analysed]
    };
    const Case cases[] = {
        { WindowShape::kaiser, 1, 1, { { 1.0f } } },
        { WindowShape::confinedGaussian, 1, 1, { { 1.0f } } },
        { WindowShape::kaiser, 2, 1, { { 0.5f, 0.5f } } },
        { WindowShape::confinedGaussian, 1, 3, { { 1.0f }, { -0.5f }, { 2.0f } } },
        { WindowShape::kaiser, 2, 2, { { 0.0f, 1.0f }, { 1.0f, 0.0f } } },
    };
    const size_t block = 5760, interval = 1440;
    for (const Case& c : cases)
    {
        StretchStft stft;
        // The 6144-point transform holds the 5760-sample block; the interval is a quarter of the
        // block.
        stft.resize (6144);
        stft.setLayout (c.analysed, c.synthesised, block, interval);
        stft.setWindow (interval, c.shape);
        stft.reset (1.0f);

        std::mt19937 gen (5);
        // 40 intervals give 57600 samples per channel.
        const size_t total = 40 * interval;
        std::vector<std::vector<float>> input (c.analysed, std::vector<float> (total));
        std::vector<std::vector<float>> output (c.synthesised, std::vector<float> (total));
        // A fixed seed keeps the run repeatable; each sample keeps the top 24 bits of a 32-bit
        // draw and divides by 2^24, giving a uniform value in [-0.5, 0.5).
        for (auto& channel : input)
            for (float& x : channel)
                x = static_cast<float> (gen() >> 8) / 16777216.0f - 0.5f;

        const size_t bands = stft.getBands();
        std::vector<std::vector<std::complex<float>>> analysed (c.analysed, std::vector<std::complex<float>> (bands));
        for (size_t start = 0; start < total; start += interval)
        {
            for (size_t a = 0; a < c.analysed; ++a)
                stft.writeInput (a, interval, input[a].data() + start);
            stft.advanceInput (interval);
            for (size_t a = 0; a < c.analysed; ++a)
            {
                stft.analyse (a, 0);
                // The spectra are copied out because spectrum(s) is overwritten by the mix; in the
                // 2 -> 2 swap, writing channel 0 first would otherwise lose the analysed channel 0
                // that channel 1 still needs.
                std::copy (stft.spectrum (a), stft.spectrum (a) + bands, analysed[a].begin());
            }
            for (size_t s = 0; s < c.synthesised; ++s)
            {
                for (size_t k = 0; k < bands; ++k)
                {
                    // A default complex value is zero, so the sum starts empty.
                    std::complex<float> sum;
                    for (size_t a = 0; a < c.analysed; ++a)
                        sum += c.mix[s][a] * analysed[a][k];
                    stft.spectrum (s)[k] = sum;
                }
                stft.synthesise (s);
                stft.readOutput (s, 0, interval, output[s].data() + start);
            }
            // The output advances only once every synthesised channel has read its interval.
            stft.advanceOutput (interval);
        }

        // Analysis and synthesis offsets are equal, so the window peak of the
        // newest block comes out block - interval samples after it went in.
        const size_t delay = block - interval;
        // Checking starts at t = 2 * block = 11520, past the start-up frames; with delay = 4320, t
        // - delay is never below 7200.
        for (size_t s = 0; s < c.synthesised; ++s)
            for (size_t t = 2 * block; t < total; ++t)
            {
                float expected = 0.0f;
                for (size_t a = 0; a < c.analysed; ++a)
                    expected += c.mix[s][a] * input[a][t - delay];
                ASSERT_NEAR (output[s][t], expected, 2e-5f)
                    << "shape " << static_cast<int> (c.shape) << ", " << c.analysed << " -> " << c.synthesised
                    << ", channel " << s << ", t = " << t;
            }
    }
}

TEST (StretchWindow, ConfinedGaussianHasItsShapeAndNormalisation)
{
    const size_t block = 5760, interval = 1440;
    std::vector<float> window (block);
    confinedGaussianWindow (window, static_cast<double> (block) / interval);
    const double alpha = 0.0625 / (0.09 / 4.0);
    EXPECT_NEAR (alpha, 2.7778, 1e-4);
    EXPECT_NEAR (window[block - 1], 0.0f, 1e-7f);
    // This shape peaks at block / 2 - 1 = 2879, not at block / 2 as the Kaiser window does.
    EXPECT_EQ (windowPeak (window), block / 2 - 1);
    EXPECT_NEAR (window[block / 2 - 1], 1.0f, 1e-6f); // t = 0 there

    StretchStft stft;
    stft.resize (6144);
    stft.setLayout (1, 1, block, interval);
    stft.setWindow (interval, WindowShape::confinedGaussian);
    // The engine takes the window peak as both its analysis and its synthesis offset.
    EXPECT_EQ (stft.getAnalysisOffset(), block / 2 - 1);
    EXPECT_EQ (stft.getSynthesisOffset(), block / 2 - 1);
    const std::vector<float>& normalised = stft.getWindow();
    for (size_t phase = 0; phase < interval; ++phase)
    {
        double sum = 0.0;
        for (size_t i = phase; i < block; i += interval)
            sum += static_cast<double> (normalised[i]) * normalised[i];
        ASSERT_NEAR (sum, 1.0, 1e-6) << "phase " << phase;
    }
}

TEST (StretchStft, WindowSumsAfterResetCreditTheWeightToEarlierFrames)
{
    const size_t block = 5760, interval = 1440;
    for (float weight : { 1.0f, 0.1f })
    {
        StretchStft stft = makeStft (6144, block, interval, weight);
        // After reset the input position is a full block, 5760, and the output position one
        // interval, 1440.
        EXPECT_EQ (stft.getInputPos(), block);
        EXPECT_EQ (stft.getOutputPos(), interval);
        // Before any frame is synthesised, the slots at both ends of the first interval hold the
        // floor value 1e-30, not zero.
        for (size_t q : { size_t { 0 }, interval - 1 })
            EXPECT_FLOAT_EQ (stft.windowSumAt (q), 1e-30f);

        // The first synthesised frame lands at the output position: its
        // position j reads with p[j] plus the weighted later frames.
        stft.synthesise (0);
        for (size_t j : { size_t { 0 }, size_t { 700 }, size_t { 2880 }, block - interval - 1, block - interval, block - 1 })
        {
            double expected = product (stft, j);
            double earlier = 0.0;
            // Frames before this one would have added p[j + interval], p[j + 2 * interval] and so
            // on here, and reset credits them at the weight; for j = 700 that is p[2140] + p[3580]
            // + p[5020].
            for (size_t i = j + interval; i < block; i += interval)
                earlier += product (stft, i);
            expected += weight * earlier;
            // Frame position j lands 1440 samples into the ring and wraps at the block; for j =
            // 5759, q = (1440 + 5759) % 5760 = 1439.
            const size_t q = (interval + j) % block;
            EXPECT_NEAR (stft.windowSumAt (q), expected, 1e-3 * expected + 1e-6) << "weight " << weight << ", j = " << j;
        }
        if (weight == 1.0f)
        {
            // At full weight all four overlapping frames count, and since each phase's squared
            // window sums to 1, their products add up to the transform size, 6144.
            EXPECT_NEAR (stft.windowSumAt ((interval + 100) % block), 6144.0, 0.05);
        }
    }
}

TEST (StretchStft, OutputRingReadsBackWhatWasAddedAndZeroWhereNothingWas)
{
    StretchStft stft = makeStft (6144, 5760, 1440, 0.1f);
    float value = -1.0f;
    // The value is set to -1 first, so a read that wrote nothing would show.
    stft.readOutput (0, 0, 1, &value);
    EXPECT_EQ (value, 0.0f);

    const std::vector<float> added { 0.25f, -0.5f, 0.75f };
    stft.addOutput (0, added.size(), added.data());
    std::vector<float> read (3);
    stft.readOutput (0, 0, 3, read.data());
    for (size_t i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ (read[i], added[i]);

    stft.advanceOutput (3);
    stft.readOutput (0, 5757, 3, read.data()); // the three positions just cleared
    for (float x : read)
        EXPECT_EQ (x, 0.0f);
}

TEST (StretchStft, FinishOutputRaisesSumsToTheRunningMaximum)
{
    StretchStft stft;
    stft.resize (8);
    // A 5-sample block, an interval of 1 and an 8-point transform keep the sums few enough to
    // check by hand.
    stft.setLayout (1, 1, 5, 1);
    stft.setWindow (1);
    stft.reset (1.0f);
    const size_t start = stft.getOutputPos();
    const float sums[] = { 1, 3, 2, 5, 4 };
    for (size_t j = 0; j < 5; ++j)
        stft.setWindowSumAt ((start + j) % 5, sums[j]);
    // Going forward from the output position, each sum is raised to the largest seen so far: 1, 3,
    // then 2 becomes 3, 5, then 4 becomes 5.
    stft.finishOutput (1.0f);
    const float expected[] = { 1, 3, 3, 5, 5 };
    for (size_t j = 0; j < 5; ++j)
        EXPECT_FLOAT_EQ (stft.windowSumAt ((start + j) % 5), expected[j]) << "j = " << j;
}
