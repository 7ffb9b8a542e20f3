#include "EngineFixture.h"

#include "engine/ClipShapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>

using namespace enginetest;

namespace
{
std::unique_ptr<CrusherEngine> echoOnly()
{
    auto e = makeEngine();
    allStagesOff (*e);
    setParam (*e, param::echoOn, 1);
    e->targetValues[param::echo] = 1.0;
    e->targetValues[param::eFb] = 1.0;
    e->targetValues[param::eDegrade] = 0.0;
    e->updateParameters (true);
    return e;
}

double sumAbs (const std::vector<float>& v, size_t from, size_t to)
{
    double s = 0.0;
    for (size_t i = from; i < to; ++i)
        s += std::fabs (v[i]);
    return s;
}
}

TEST (Echo, DelayFollowsTempoAndIsLimitedByTheLine)
{
    auto e = echoOnly();
    EXPECT_EQ (e->echoFeedback, 0.9); // eFb 1: repeats always decay
    setParam (*e, param::eNote, 0);
    float x = 0.0f, out;
    e->process (&x, &x, &out, &out, 1, 0.0, 120.0, true);
    EXPECT_EQ (e->echoDelaySamples, 6000.0);

    auto slow = echoOnly();
    setParam (*slow, param::eNote, 6);
    slow->process (&x, &x, &out, &out, 1, 0.0, 20.0, true);
    EXPECT_EQ (slow->echoDelaySamples, 148812.0 - 8.0);
}

TEST (Echo, PingPongStartsLeftThenAlternates)
{
    auto e = echoOnly();
    setParam (*e, param::ePing, 1);
    setParam (*e, param::eNote, 0); // 6000 samples at 120 BPM
    e->targetValues[param::eTone] = 1.0;
    e->updateParameters (true);
    auto input = constant (0.0f, 19000);
    input[0] = 0.5f;
    const Stereo out = runMono (*e, input);

    EXPECT_EQ (sumAbs (out.right, 1, 11990), 0.0);
    EXPECT_GT (sumAbs (out.left, 5990, 6500), 0.01);
    EXPECT_GT (sumAbs (out.right, 11990, 12500), 0.01);
    EXPECT_GT (sumAbs (out.left, 17990, 18500), 0.001);
    EXPECT_LT (sumAbs (out.left, 11990, 12500), sumAbs (out.right, 11990, 12500) * 0.01);
}

TEST (Echo, RunsOutOneLineLengthAfterTheLastSendAndKeepsItsContent)
{
    auto e = echoOnly();
    runMono (*e, sine (500.0, 0.5, 128)); // ends on an update boundary
    ASSERT_EQ (e->updateCounter, 0);
    setParam (*e, param::echoOn, 0);

    const int32_t size = e->echoLines[0].size;
    std::vector<float> silence (static_cast<size_t> (size) + 100, 0.0f);
    float outL, outR;
    int ran = 0;
    for (float x : silence)
    {
        const int32_t before = e->echoLines[0].writeIndex;
        e->process (&x, &x, &outL, &outR, 1, 0.0, 120.0, true);
        ran += e->echoLines[0].writeIndex != before;
    }
    // The last sample with a send counted the first of the line's length.
    EXPECT_EQ (ran, size - 1);
    EXPECT_EQ (e->echoTail, 0);
}

TEST (OutputStage, ClipShapes)
{
    const struct
    {
        double g;
        int mode;
        double out;
    } cases[] = {
        { 1.5, 2, -0.5 },
        { -1.5, 2, 0.5 },
        { 0.25, 2, 0.25 },
        { 1.0, 2, -1.0 },
        { 2.0, 2, 0.0 },
        { 3.0, 2, -1.0 },
        { 1.5, 1, 1.0 },
        { -7.0, 1, -1.0 },
        { 0.3, 1, 0.3 },
        { 0.5, 0, std::tanh (0.5) },
    };
    for (const auto& c : cases)
        EXPECT_EQ (clipDriven (c.g, c.mode), c.out) << c.g << " in mode " << c.mode;

    EXPECT_EQ (softClipOutput (0.8), 0.8);
    EXPECT_EQ (softClipOutput (-0.5), -0.5);
    EXPECT_EQ (softClipOutput (1.0), 0.8 + 0.2 * std::tanh (1.0));
    EXPECT_EQ (softClipOutput (-1.0), -(0.8 + 0.2 * std::tanh (1.0)));
    EXPECT_LE (softClipOutput (1e300), 1.0);
}

TEST (OutputStage, WrapIsTheRemainderOfTheLibrary)
{
    auto byFmod = [] (double g) {
        double r = std::fmod (g + 1.0, 2.0);
        if (r < 0.0)
            r += 2.0;
        return r - 1.0;
    };
    for (double g : std::initializer_list<double> { 0.0, -0.0, 1.0, -1.0, 3.0, -3.0, 0x1.0p-1074, 0x1.fffffffffffffp51,
                                                    0x1.0p52, -0x1.0p52 - 2.0, 0x1.0p53 + 2.0, 1e300, -1e300,
                                                    double (INFINITY), double (NAN) })
    {
        const double want = byFmod (g);
        const double got = clipDriven (g, 2);
        EXPECT_TRUE (std::memcmp (&want, &got, sizeof want) == 0 || (std::isnan (want) && std::isnan (got))) << g;
    }
    uint64_t state = 0x13198A2E03707344ull;
    for (int i = 0; i < 200000; ++i)
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const double unit = static_cast<double> (state >> 11) * 0x1.0p-53;
        const double g = std::ldexp (1.0 + unit, static_cast<int> (state % 80) - 20) * ((state >> 7 & 1) != 0 ? -1 : 1);
        const double want = byFmod (g);
        const double got = clipDriven (g, 2);
        ASSERT_EQ (std::memcmp (&want, &got, sizeof want), 0) << g;
    }
}

TEST (OutputStage, TanhByExpm1IsTheLibraryTanhBitForBit)
{
    auto sameBits = [] (double x) {
        const double want = std::tanh (x);
        const double got = tanhByExpm1 (x);
        return std::memcmp (&want, &got, sizeof want) == 0 || (std::isnan (want) && std::isnan (got));
    };
    // Each branch and its edges: zeros, below 2^-55, around 1 and 22, huge, infinite, not a number.
    for (double x : std::initializer_list<double> { 0.0, -0.0, 4.9e-324, 0x1.0p-56, 0x1.0p-55, 0x1.fffffffffffffp-1, 1.0, 0x1.0000000000001p0,
                                                    21.999999999999996, 22.0, 1e300, double (INFINITY), double (NAN) })
    {
        EXPECT_TRUE (sameBits (x)) << x;
        EXPECT_TRUE (sameBits (-x)) << -x;
    }
    // A spread of magnitudes from 2^-60 to 2^6, both signs.
    uint64_t state = 0x243F6A8885A308D3ull;
    for (int i = 0; i < 400000; ++i)
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const double unit = static_cast<double> (state >> 11) * 0x1.0p-53;
        const double x = std::ldexp (1.0 + unit, static_cast<int> (state % 67) - 60) * ((state >> 7 & 1) != 0 ? -1 : 1);
        ASSERT_TRUE (sameBits (x)) << x;
    }
}

TEST (OutputStage, DriveMakeupGain)
{
    auto e = makeEngine();
    e->targetValues[param::drive] = 1.0;
    e->updateParameters (true);
    EXPECT_EQ (e->driveGain, std::pow (10.0, 1.2));
    EXPECT_EQ (e->driveMakeup, 1.0 / std::pow (e->driveGain, 0.5));
    EXPECT_NEAR (20.0 * std::log10 (e->driveMakeup), -12.0, 1e-9);
    setParam (*e, param::clip, 2);
    e->updateParameters (true);
    EXPECT_EQ (e->driveMakeup, 1.0 / std::pow (e->driveGain, 0.42));
}

TEST (OutputStage, DacOffMeansNoDriveNoContactsNoJitter)
{
    auto e = makeEngine();
    allStagesOff (*e);
    e->targetValues[param::contacts] = 1.0;
    e->targetValues[param::drive] = 1.0;
    e->updateParameters (true);
    const uint64_t seed = e->rngState;
    const Stereo out = runMono (*e, constant (0.5f, 4800));
    EXPECT_EQ (e->rngState, seed);
    EXPECT_EQ (e->contactsAmount, 0.0);
    EXPECT_EQ (e->publishedMeters.glitches, 0);
    // With the crusher off as well the DC blocker rests and DC passes.
    EXPECT_EQ (out.left.back(), 0.5f);
}

TEST (OutputStage, MixAndOutputGain)
{
    auto e = makeEngine();
    allStagesOff (*e);
    e->targetValues[param::mix] = 0.0;
    e->targetValues[param::output] = 1.0;
    e->updateParameters (true);
    // Mix 0: the dry input, soft-clipped above 0.8.
    const Stereo dry = runMono (*e, constant (1.0f, 64));
    EXPECT_EQ (dry.left[10], static_cast<float> (0.8 + 0.2 * std::tanh (1.0)));

    // Output 1 is +12 dB on the wet signal only.
    e->targetValues[param::mix] = 1.0;
    e->updateParameters (true);
    const Stereo wet = runMono (*e, constant (0.1f, 64));
    EXPECT_NEAR (wet.left[10], 0.1 * std::pow (10.0, 0.6), 1e-6);

    // A step of the mix glides by 0.2 % of the remaining distance per sample.
    e->targetValues[param::mix] = 0.0;
    runMono (*e, constant (0.0f, 1));
    EXPECT_EQ (e->mixCurrent, 1.0 + (0.0 - 1.0) * 0.002);
    runMono (*e, constant (0.0f, 499));
    EXPECT_NEAR (e->mixCurrent, std::pow (0.998, 500), 1e-12);
}

TEST (OutputStage, GlitchesAndDropoutsStayWithinTheirLengths)
{
    auto e = makeEngine();
    e->targetValues[param::contacts] = 1.0;
    e->updateParameters (true);
    int glitches = 0, dropouts = 0, published = 0;
    std::set<int32_t> bits;
    int32_t lastGlitch = 0, lastDropout = 0;
    int fadeIns = 0;
    bool dropoutJustEnded = false;
    const auto input = sine (120.0, 0.5, 48000 * 6);
    for (float x : input)
    {
        float out;
        e->process (&x, &x, &out, &out, 1, 0.0, 120.0, true);
        // A dropout ends in silence and fades back in at 2 % per sample.
        if (dropoutJustEnded && e->dropoutSamplesLeft == 0)
        {
            EXPECT_EQ (e->dropoutGain, 0.02);
            ++fadeIns;
        }
        dropoutJustEnded = lastDropout == 1 && e->dropoutSamplesLeft == 0;
        if (dropoutJustEnded)
        {
            EXPECT_EQ (e->dropoutGain, 0.0);
        }
        if (e->glitchSamplesLeft > lastGlitch)
        {
            ++glitches;
            EXPECT_GE (e->glitchSamplesLeft, 1);
            EXPECT_LE (e->glitchSamplesLeft, 7);
            bits.insert (e->glitchBit);
        }
        if (e->dropoutSamplesLeft > lastDropout)
        {
            ++dropouts;
            EXPECT_GE (e->dropoutSamplesLeft, 480);
            EXPECT_LT (e->dropoutSamplesLeft, 3840);
        }
        lastGlitch = e->glitchSamplesLeft;
        lastDropout = e->dropoutSamplesLeft;
        if (e->metersFresh)
        {
            published += e->publishedMeters.glitches;
            e->metersFresh = false;
        }
    }
    EXPECT_GT (glitches, 50);
    EXPECT_GT (dropouts, 1);
    EXPECT_GT (fadeIns, 0);
    EXPECT_EQ (published + e->accumulator.glitchCount, glitches + dropouts);
    // Effective bits 5.75 at the defaults: the flipped bit is 4, 3 or 2.
    for (int32_t bit : bits)
    {
        EXPECT_GE (bit, 2);
        EXPECT_LE (bit, 4);
    }
}
