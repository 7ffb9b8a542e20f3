#include "EngineFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace enginetest;

namespace
{
constexpr float nanF = std::numeric_limits<float>::quiet_NaN();
constexpr float infF = std::numeric_limits<float>::infinity();

bool lineIsSilent (const DelayLine& line)
{
    for (int32_t i = 0; i < line.size; ++i)
        if (line.samples[i] != 0.0)
            return false;
    return true;
}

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
        auto e = makeEngine();
        e->targetValues[param::echo] = 0.8;
        e->updateParameters (true);
        auto input = sine (200.0, 0.5, 3000);
        runMono (*e, input);
        ASSERT_FALSE (lineIsSilent (e->echoLines[0]));

        float x = bad, outL = 1.0f, outR = 1.0f;
        e->process (&x, &x, &outL, &outR, 1, 0.0, 120.0, true);
        EXPECT_EQ (outL, 0.0f) << bad;
        EXPECT_EQ (outR, 0.0f) << bad;
        EXPECT_TRUE (lineIsSilent (e->echoLines[0])) << bad;
        EXPECT_TRUE (lineIsSilent (e->echoLines[1])) << bad;
        EXPECT_EQ (e->accumulator.meterSampleCount, 1) << "the period restarts with the guarded sample";
        EXPECT_EQ (e->accumulator.inSumSq[0], 0.0);

        // Processing carries on normally afterwards.
        const Stereo after = runMono (*e, sine (200.0, 0.5, 2000));
        for (float y : after.left)
            ASSERT_TRUE (std::isfinite (y));
        EXPECT_NE (after.left[1000], 0.0f);
        expectFiniteMeters (e->publishedMeters);
    }
}

TEST (Robustness, AStreamOfNaNsClearsOnlyWhatWasWritten)
{
    auto e = makeEngine();
    e->targetValues[param::echo] = 1.0;
    e->targetValues[param::contacts] = 1.0;
    e->updateParameters (true);
    const auto bad = constant (nanF, 4096);
    const Stereo out = runMono (*e, bad);
    for (float y : out.left)
        ASSERT_EQ (y, 0.0f);
    // Each sample wrote one value into each line; the next reset cleared just that one.
    EXPECT_LE (e->echoLines[0].dirtyCount, 1);
    EXPECT_LE (e->echoLines[1].dirtyCount, 1);
    // Every sample restarts the meter period; what it gathers stays finite.
    EXPECT_EQ (e->accumulator.meterSampleCount, 1);
    EXPECT_EQ (e->accumulator.inSumSq[0], 0.0);
    EXPECT_EQ (std::max (e->accumulator.outPeak[0], e->accumulator.outPeak[1]), 0.0);
}

TEST (Robustness, DelayLineClearTouchesOnlyTheWrittenSamples)
{
    DelayLine line;
    ASSERT_TRUE (line.resize (16));
    for (int i = 0; i < 20; ++i)
        line.write (1.0 + i);
    EXPECT_EQ (line.dirtyCount, 16);
    line.clear();
    EXPECT_TRUE (lineIsSilent (line));

    line.write (5.0);
    line.write (6.0);
    line.samples[10] = 99.0; // not written through the line: a clear leaves it alone
    line.clear();
    EXPECT_EQ (line.samples[10], 99.0);
    EXPECT_EQ (line.samples[4], 0.0);
    EXPECT_EQ (line.samples[5], 0.0);
    EXPECT_FALSE (line.resize (0));
    EXPECT_EQ (line.size, 16);
}

TEST (Robustness, NonFiniteParametersTakeTheirDefaults)
{
    auto e = makeEngine();
    const double bad[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity() };
    for (int i = 0; i < parameterCount; ++i)
    {
        e->targetValues[i] = bad[i % 3];
        e->currentValues[i] = bad[(i + 1) % 3];
    }
    const Stereo out = runMono (*e, sine (300.0, 0.5, 2048));
    for (int i = 0; i < parameterCount; ++i)
    {
        EXPECT_EQ (e->targetValues[i], getDefaultValue (i)) << parameterIds[i];
        EXPECT_TRUE (std::isfinite (e->currentValues[i])) << parameterIds[i];
    }
    for (float y : out.left)
        ASSERT_TRUE (std::isfinite (y));
    EXPECT_NE (out.left[1000], 0.0f);
}

TEST (Robustness, OutOfRangeValuesStayInsideEveryTable)
{
    const double wild[] = { -1e300, -7.0, -0.5, 3.5, 99.0, 1e300 };
    for (double w : wild)
    {
        auto e = makeEngine();
        e->targetValues[param::contacts] = 1.0;
        e->targetValues[param::dither] = 1.0;
        for (int i = 0; i < parameterCount; ++i)
            if (getChoiceCount (i) > 0)
                setParam (*e, i, w);
            else if (i != param::contacts && i != param::dither)
                e->targetValues[i] = w; // continuous values are held to 0..1
        const Stereo out = runMono (*e, sine (150.0, 0.7, 4096));
        EXPECT_GE (e->consoleIndex, 0);
        EXPECT_LT (e->consoleIndex, consoleCount);
        EXPECT_LT (e->dutyIndex, 3);
        EXPECT_LT (e->octaveIndex, 3);
        EXPECT_LT (e->noiseKeyMode, 4);
        EXPECT_LT (e->reconMode, 3);
        EXPECT_LT (e->clipMode, 3);
        for (float y : out.left)
            ASSERT_TRUE (std::isfinite (y)) << w;
        expectFiniteMeters (e->publishedMeters);
    }
}

TEST (Robustness, NonFiniteBeatPositionContinuesFromTheLastCall)
{
    auto e = makeEngine();
    runMono (*e, constant (0.0f, 100));
    const double last = e->lastBeatPosition;
    float x = 0.0f, out;
    e->process (&x, &x, &out, &out, 1, std::numeric_limits<double>::quiet_NaN(), 120.0, true);
    EXPECT_EQ (e->lastBeatPosition, last + 120.0 / 60.0 / 48000.0);
}
