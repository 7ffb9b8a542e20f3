/*
 * Drives the engine with inputs outside normal use: infinite and NaN samples, the largest finite
 * float, non-finite or out-of-range parameter values and a NaN beat position. It checks that
 * output and published meters stay finite. It also checks that a non-finite sample resets the
 * engine to silence and that processing carries on afterwards. One test works on DelayLine
 * directly, checking what clear zeroes and that a failed resize keeps the old size.
 */
#include "EngineFixture.h"

#include "engine/DelayLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace enginetest;

namespace
{
constexpr float nanF = std::numeric_limits<float>::quiet_NaN();
constexpr float infF = std::numeric_limits<float>::infinity();

// Scans the line's whole storage, not only frames written through it, so it also sees frames set
// directly.
bool lineIsSilent (const DelayLine& line)
{
    for (int32_t i = 0; i < line.size; ++i)
        if (leftOf (line.frames[i]) != 0.0 || rightOf (line.frames[i]) != 0.0)
            return false;
    return true;
}

bool allZero (const std::vector<float>& v)
{
    return std::all_of (v.begin(), v.end(), [] (float x) { return x == 0.0f; });
}

// Checks the thirteen double meters. The flags, glitch count and hits are not checked.
void expectFiniteMeters (const MeterSnapshot& m)
{
    for (double v : { m.inRmsL, m.inRmsR, m.outRmsL, m.outRmsR, m.inPeak, m.outPeak, m.bits, m.rate, m.chipRms,
                      m.noiseRms, m.echoRms, m.drive, m.beat })
        EXPECT_TRUE (std::isfinite (v));
}
}

TEST (Robustness, ANonFiniteSampleResetsTheEngineAndOutputsSilence)
{
    for (float bad : { infF, -infF, nanF })
    {
        // The echo alone, full of repeats: after the reset it has nothing left to repeat.
        auto e = makeEngine();
        allStagesOff (*e);
        setParam (*e, param::echoOn, 1);
        e->setTarget (param::echo, 0.8);
        e->updateParameters (true);
        runMono (*e, sine (200.0, 0.5, 3000));

        // The outputs start at 1, so reading 0 afterwards shows process wrote silence.
        float x = bad, outL = 1.0f, outR = 1.0f;
        e->process (&x, &x, &outL, &outR, 1, 0.0, 120.0, true);
        EXPECT_EQ (outL, 0.0f) << bad;
        EXPECT_EQ (outR, 0.0f) << bad;
        EXPECT_TRUE (allZero (runMono (*e, constant (0.0f, 20000)).left)) << bad;

        // The meter period restarted with the guarded sample, taken as silence:
        // one period later the input RMS covers 1023 samples of 0.5.
        auto m = makeEngine();
        allStagesOff (*m);
        runMono (*m, constant (0.5f, 100));
        m->process (&x, &x, &outL, &outR, 1, 0.0, 120.0, true);
        runMono (*m, constant (0.5f, 1023));
        ASSERT_TRUE (m->metersFresh());
        // Expected RMS over a 1024-sample period whose first sample counts as 0 and the rest as
        // 0.5: sqrt(1023*0.25/1024), about 0.49976.
        EXPECT_EQ (m->publishedMeters().inRmsL, std::sqrt (1023 * 0.25 / 1024));

        // Processing carries on normally afterwards.
        const Stereo after = runMono (*e, sine (200.0, 0.5, 2000));
        for (float y : after.left)
            ASSERT_TRUE (std::isfinite (y));
        // A nonzero sample halfway through shows that sound returned after the reset.
        EXPECT_NE (after.left[1000], 0.0f);
        expectFiniteMeters (e->publishedMeters());
    }
}

TEST (Robustness, TheLoudestFiniteInputGivesFiniteOutput)
{
    // The stages run over runs of samples with no guard between them: no
    // setting may let a finite input overflow anywhere in the chain.
    const float loudest = std::numeric_limits<float>::max();
    // Runs of three +max and four -max (i % 7), so the input steps by twice the float maximum, the
    // largest swing a finite input can make.
    std::vector<float> input (4096);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = i % 7 < 3 ? loudest : -loudest;
    for (int crush : { 0, 1 })
        for (int clip = 0; clip < 3; ++clip)
        {
            auto e = makeEngine();
            // Every continuous setting is at full for both crush states and all three clip modes,
            // each on a fresh engine that is reset before the run.
            for (int i : { param::crunch, param::alias, param::dither, param::quirk, param::chip, param::chipTone,
                           param::noise, param::nPitch, param::echo, param::eFb, param::eTone, param::eDegrade,
                           param::drive, param::contacts, param::output })
                e->setTarget (i, 1.0);
            setParam (*e, param::crushOn, crush);
            setParam (*e, param::clip, clip);
            setParam (*e, param::nKey, 3);
            e->reset();
            const Stereo out = runMono (*e, input);
            for (size_t i = 0; i < out.left.size(); ++i)
                ASSERT_TRUE (std::isfinite (out.left[i]) && std::isfinite (out.right[i])) << crush << clip << i;
            ASSERT_TRUE (e->metersFresh());
            expectFiniteMeters (e->publishedMeters());
            // A reset would have emptied the meter period: it covers the whole input.
            EXPECT_EQ (e->publishedMeters().inPeak, static_cast<double> (loudest));
        }
}

TEST (Robustness, AStreamOfNaNsGivesSilenceAndFiniteMeters)
{
    auto e = makeEngine();
    e->setTarget (param::echo, 1.0);
    e->setTarget (param::contacts, 1.0);
    e->updateParameters (true);
    const Stereo out = runMono (*e, constant (nanF, 4096));
    EXPECT_TRUE (allZero (out.left));
    EXPECT_TRUE (allZero (out.right));
    // Each guarded sample restarts the period; the next one published takes the NaNs as silence.
    runMono (*e, constant (0.0f, 1024));
    ASSERT_TRUE (e->metersFresh());
    expectFiniteMeters (e->publishedMeters());
    // A peak of 0 shows the NaNs were counted as zero in the meter period.
    EXPECT_EQ (e->publishedMeters().inPeak, 0.0);
}

TEST (Robustness, DelayLineClearTouchesOnlyTheWrittenSamples)
{
    DelayLine line;
    // With 20 writes into 16 frames every frame has been written at least once before the clear.
    ASSERT_TRUE (line.resize (16));
    for (int i = 0; i < 20; ++i)
        line.write (pairOf (1.0 + i, -1.0 - i));
    line.clear();
    EXPECT_TRUE (lineIsSilent (line));

    line.write (both (5.0));
    line.write (both (6.0));
    line.frames[10] = both (99.0); // not written through the line: a clear leaves it alone
    line.clear();
    EXPECT_EQ (rightOf (line.frames[10]), 99.0);
    // After the 20 earlier writes the write position is 20 mod 16 = 4, so frames 4 and 5 hold the
    // two writes made before the second clear.
    EXPECT_EQ (rightOf (line.frames[4]), 0.0);
    EXPECT_EQ (leftOf (line.frames[5]), 0.0);
    // resize(0) fails and leaves the 16-frame line as it was.
    EXPECT_FALSE (line.resize (0));
    EXPECT_EQ (line.size, 16);
}

TEST (Robustness, NonFiniteParametersTakeTheirDefaults)
{
    auto e = makeEngine();
    const double bad[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity() };
    for (int i = 0; i < parameterCount; ++i)
        e->setTarget (i, bad[i % 3]);
    const Stereo out = runMono (*e, sine (300.0, 0.5, 2048));
    for (int i = 0; i < parameterCount; ++i)
    {
        // The target falls back to exactly the default, and the smoothed current value stays
        // finite.
        EXPECT_EQ (e->targetValue (i), getDefaultValue (i)) << parameterIds[i];
        EXPECT_TRUE (std::isfinite (e->currentValue (i))) << parameterIds[i];
    }
    for (float y : out.left)
        ASSERT_TRUE (std::isfinite (y));
    EXPECT_NE (out.left[1000], 0.0f);
}

TEST (Robustness, OutOfRangeValuesStayInsideEveryTable)
{
    // Values far below and above every range, plus halves between stepped choices. contacts and
    // dither are held at 1 rather than set wild.
    const double wild[] = { -1e300, -7.0, -0.5, 3.5, 99.0, 1e300 };
    for (double w : wild)
    {
        auto e = makeEngine();
        e->setTarget (param::contacts, 1.0);
        e->setTarget (param::dither, 1.0);
        for (int i = 0; i < parameterCount; ++i)
            if (i != param::contacts && i != param::dither)
                e->setTarget (i, w);
        const Stereo out = runMono (*e, sine (150.0, 0.7, 4096));
        for (float y : out.left)
            ASSERT_TRUE (std::isfinite (y)) << w;
        expectFiniteMeters (e->publishedMeters());
    }
}

TEST (Robustness, NonFiniteBeatPositionContinuesFromTheLastCall)
{
    auto e = makeEngine();
    runMono (*e, constant (0.0f, 100));
    std::vector<float> out (1024);
    // Null inputs with input flagged absent, and both outputs sharing one buffer.
    e->process (nullptr, nullptr, out.data(), out.data(), 1024, std::numeric_limits<double>::quiet_NaN(), 120.0, false);
    ASSERT_TRUE (e->metersFresh());
    const double beatsPerSample = 120.0 / 60.0 / 48000.0;
    // The engine carries on from its own count: 100 + 1024 samples at 1/24000 beat each,
    // 1124/24000 ≈ 0.0468 beats.
    EXPECT_EQ (e->publishedMeters().beat, 100 * beatsPerSample + 1024 * beatsPerSample);
}
