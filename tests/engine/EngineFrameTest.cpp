#include "EngineFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace enginetest;

TEST (EngineFrame, RandomGeneratorFirstDraws)
{
    CrusherEngine e;
    // Seventeen digits: the shortest text that reads back as the same double.
    EXPECT_EQ (e.nextUniform(), 0.052790873358508184);
    EXPECT_EQ (e.nextUniform(), 0.33112028100185353);
    EXPECT_NE (e.rngState, 0u);

    // A zero seed would lock the generator at 0; it starts from the default seed instead.
    CrusherEngine zero;
    zero.rngState = 0;
    EXPECT_EQ (zero.nextUniform(), 0.052790873358508184);
}

TEST (EngineFrame, ConstructedStateIsDefinedButUnprepared)
{
    CrusherEngine e;
    EXPECT_EQ (e.sampleRate, 48000.0);
    EXPECT_EQ (e.smoothingCoefficient, 0.1);
    EXPECT_EQ (e.bpm, 120.0);
    EXPECT_EQ (e.rngState, 0x9E3779B97F4A7C15ull);
    EXPECT_EQ (e.targetValues[param::console], 0.0);
    EXPECT_EQ (e.channels[1].blockScale, 0.125);
    EXPECT_EQ (e.noiseRegister, 1);
    EXPECT_EQ (e.noiseBit, 1.0);
    EXPECT_EQ (e.lastConsoleIndex, -1);
    EXPECT_EQ (e.lastReconMode, -1);
    EXPECT_EQ (e.lastFilterCutoff, -1.0);
    EXPECT_EQ (e.echoLines[0].size, 0);
    EXPECT_EQ (e.dropoutGain, 1.0);
    EXPECT_EQ (e.reconFilters[1].b0[1], 1.0);
    EXPECT_EQ (e.reconFilters[1].a2[1], 0.0);
    EXPECT_EQ (e.publishedMeters.bits, 8.0);
    EXPECT_EQ (e.publishedMeters.rate, 16000.0);
    EXPECT_FALSE (e.metersFresh);
}

TEST (EngineFrame, PrepareRestoresDefaultsAndSizesTheEcho)
{
    auto e = makeEngine();
    for (int i = 0; i < parameterCount; ++i)
        e->targetValues[i] = e->currentValues[i] = 0.123;
    ASSERT_TRUE (e->prepare (44100.0));
    for (int i = 0; i < parameterCount; ++i)
    {
        EXPECT_EQ (e->targetValues[i], getDefaultValue (i)) << parameterIds[i];
        EXPECT_EQ (e->currentValues[i], getDefaultValue (i)) << parameterIds[i];
    }
    EXPECT_EQ (e->echoLines[0].size, 12 + 136710);
    EXPECT_EQ (e->echoLines[1].size, 12 + 136710);
    EXPECT_EQ (e->smoothingCoefficient, 1.0 - std::exp (-32.0 / (0.03 * 44100.0)));
    EXPECT_EQ (e->updateCounter, 0);
}

TEST (EngineFrame, PrepareRefusesBadRatesAndKeepsItsState)
{
    auto e = makeEngine (48000.0);
    e->targetValues[param::crunch] = 0.9;
    const double bad[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -48000.0, 0.0, 7999.0, 768001.0, 1e12 };
    for (double rate : bad)
    {
        EXPECT_FALSE (e->prepare (rate)) << rate;
        EXPECT_EQ (e->sampleRate, 48000.0);
        EXPECT_EQ (e->echoLines[0].size, 148812);
        EXPECT_EQ (e->targetValues[param::crunch], 0.9);
    }
    EXPECT_TRUE (e->prepare (8000.0));
    EXPECT_EQ (e->echoLines[1].size, 12 + 24800);
    EXPECT_TRUE (e->prepare (768000.0));
}

TEST (EngineFrame, TempoIsClampedOrFallsBackTo120)
{
    const struct
    {
        double given;
        double used;
    } cases[] = {
        { 0.0, 120.0 },
        { -90.0, 120.0 },
        { std::numeric_limits<double>::quiet_NaN(), 120.0 },
        { 10.0, 20.0 },
        { 1000.0, 400.0 },
        { 133.0, 133.0 },
    };
    auto e = makeEngine();
    float buffer[4] = {};
    for (const auto& c : cases)
    {
        e->process (buffer, buffer, buffer, buffer, 4, 2.0, c.given, true);
        EXPECT_EQ (e->bpm, c.used) << c.given;
        EXPECT_EQ (e->lastBeatPosition, 2.0 + 4 * (c.used / 60.0 / 48000.0)) << c.given;
    }
}

TEST (EngineFrame, ParameterUpdatesRunEvery32SamplesAcrossBlocks)
{
    auto split = makeEngine();
    auto whole = makeEngine();
    // prepare leaves two snapped updates in the meter period
    ASSERT_EQ (split->accumulator.updateCount, 2);

    const auto input = sine (220.0, 0.4, 50);
    split->targetValues[param::crunch] = whole->targetValues[param::crunch] = 0.8;

    float left10[10], right10[10], left40[40], right40[40], left50[50], right50[50];
    split->process (input.data(), input.data(), left10, right10, 10, 0.0, 120.0, true);
    EXPECT_EQ (split->accumulator.updateCount, 3); // at the 1st sample
    EXPECT_EQ (split->updateCounter, 10);
    split->process (input.data() + 10, input.data() + 10, left40, right40, 40, 0.0, 120.0, true);
    EXPECT_EQ (split->accumulator.updateCount, 4); // at the 33rd sample overall

    whole->process (input.data(), input.data(), left50, right50, 50, 0.0, 120.0, true);
    EXPECT_EQ (whole->accumulator.updateCount, 4);
    EXPECT_EQ (0, std::memcmp (left10, left50, sizeof (left10)));
    EXPECT_EQ (0, std::memcmp (left40, left50 + 10, sizeof (left40)));
    EXPECT_EQ (split->currentValues[param::crunch], whole->currentValues[param::crunch]);
}

TEST (EngineFrame, SmoothingGlidesContinuousValuesAndStepsSwitchesAtOnce)
{
    auto e = makeEngine();
    e->targetValues[param::crunch] = 1.0;
    e->targetValues[param::console] = 3.0; // written without the current value
    e->updateParameters (false);
    EXPECT_EQ (e->currentValues[param::crunch], 0.25 + 0.75 * e->smoothingCoefficient);
    EXPECT_EQ (e->currentValues[param::console], 3.0);
    EXPECT_EQ (e->consoleIndex, 3);
    e->updateParameters (true);
    EXPECT_EQ (e->currentValues[param::crunch], 1.0);
}

TEST (EngineFrame, WritesAfterTheValuesSettledAreStillSanitisedAndGlided)
{
    auto e = makeEngine();
    for (int i = 0; i < 4; ++i)
        e->updateParameters (false); // settled: nothing moves
    e->targetValues[param::crunch] = std::nan ("");
    e->currentValues[param::drive] = 7.0;
    e->targetValues[param::echo] = 0.9;
    e->updateParameters (false);
    EXPECT_EQ (e->targetValues[param::crunch], getDefaultValue (param::crunch));
    EXPECT_EQ (e->currentValues[param::drive], 1.0 + (0.15 - 1.0) * e->smoothingCoefficient) << "clamped, then glided";
    EXPECT_EQ (e->currentValues[param::echo], 0.1 + 0.8 * e->smoothingCoefficient);
    EXPECT_GT (e->echoSend, 1.2 * 0.1 * 0.1);

    // The tempo alone moves the echo time of a settled engine.
    for (int i = 0; i < 400; ++i)
        e->updateParameters (false);
    const double delay = e->echoDelaySamples;
    float x = 0.0f, out;
    e->process (&x, &x, &out, &out, 1, 0.0, 60.0, true);
    EXPECT_EQ (e->echoDelaySamples, 2.0 * delay);
}

TEST (EngineFrame, SilentInputFlagSkipsTheBuffersAndActsAsSilence)
{
    auto flagged = makeEngine();
    auto zeros = makeEngine();
    for (auto* e : { flagged.get(), zeros.get() })
    {
        setParam (*e, param::console, 1); // the idle tone of HOME 8 and noise make the output non-trivial
        e->targetValues[param::noise] = 1.0;
        setParam (*e, param::nKey, 3);
    }
    std::vector<float> outA (2000), outB (2000), outC (2000), outD (2000);
    flagged->process (nullptr, nullptr, outA.data(), outB.data(), 2000, 0.0, 120.0, false);
    const auto silence = constant (0.0f, 2000);
    zeros->process (silence.data(), silence.data(), outC.data(), outD.data(), 2000, 0.0, 120.0, true);
    EXPECT_EQ (outA, outC);
    EXPECT_EQ (outB, outD);
    EXPECT_NE (outA, silence);
}

TEST (EngineFrame, ProcessingInPlaceMatchesSeparateBuffers)
{
    auto a = makeEngine();
    auto b = makeEngine();
    auto left = sine (150.0, 0.7, 3000);
    auto right = sine (3000.0, 0.3, 3000);
    const Stereo separate = run (*a, left, right);
    b->process (left.data(), right.data(), left.data(), right.data(), 3000, 0.0, 120.0, true);
    EXPECT_EQ (left, separate.left);
    EXPECT_EQ (right, separate.right);
}

TEST (EngineFrame, ZeroSamplesWriteNothingButStillSetTheBeat)
{
    auto e = makeEngine();
    float out = 5.0f;
    e->process (nullptr, nullptr, &out, &out, 0, 7.5, 90.0, true);
    EXPECT_EQ (out, 5.0f);
    EXPECT_EQ (e->lastBeatPosition, 7.5);
    EXPECT_EQ (e->accumulator.meterSampleCount, 0);
}

TEST (EngineFrame, FilterDesigns)
{
    auto e = makeEngine();
    Biquad f;
    f.z1 = 0.25;
    f.z2 = -0.5;
    e->designLowpass (f, 1000.0, 0.707);
    EXPECT_EQ (f.b0, 0.0039160766836994635);
    EXPECT_EQ (f.b1, 0.007832153367398927);
    EXPECT_EQ (f.b2, 0.0039160766836994635);
    EXPECT_EQ (f.a1, -1.8153179156742147);
    EXPECT_EQ (f.a2, 0.8309822224090126);
    EXPECT_EQ (f.z1, 0.25);
    EXPECT_EQ (f.z2, -0.5);

    e->designHighpass (f, 6500.0, 0.7);
    EXPECT_EQ (f.b0, 0.5397902141846105);
    EXPECT_EQ (f.b1, -1.079580428369221);
    EXPECT_EQ (f.b2, 0.5397902141846105);
    EXPECT_EQ (f.a1, -0.8579487543002102);
    EXPECT_EQ (f.a2, 0.30121210243823177);

    // Cutoffs are limited to 10 Hz .. 0.45 of the rate.
    const struct
    {
        double asked, used;
    } limits[] = { { 5.0, 10.0 }, { -100.0, 10.0 }, { 30000.0, 21600.0 } };
    for (const auto& c : limits)
    {
        Biquad asked, used;
        e->designLowpass (asked, c.asked, 0.7);
        e->designLowpass (used, c.used, 0.7);
        EXPECT_EQ (0, std::memcmp (&asked, &used, sizeof (Biquad))) << c.asked;
        e->designHighpass (asked, c.asked, 0.7);
        e->designHighpass (used, c.used, 0.7);
        EXPECT_EQ (0, std::memcmp (&asked, &used, sizeof (Biquad))) << c.asked;
    }

    // One step of the transposed direct form II.
    Biquad g { 0.5, 0.25, 0.125, -0.5, 0.25, 0.0, 0.0 };
    EXPECT_EQ (stepBiquad (g, 1.0), 0.5);
    EXPECT_EQ (g.z1, 0.25 + 0.5 * 0.5);
    EXPECT_EQ (g.z2, 0.125 - 0.25 * 0.5);
}

TEST (EngineFrame, SameSeedSameOutputDifferentSeedDifferentOutput)
{
    auto run3 = [] (uint64_t seed) {
        auto e = makeEngine();
        e->rngState = seed;
        e->targetValues[param::dither] = 1.0;
        e->targetValues[param::contacts] = 1.0;
        e->targetValues[param::noise] = 0.6;
        e->targetValues[param::chip] = 0.8;
        e->targetValues[param::echo] = 0.7;
        e->targetValues[param::eDegrade] = 0.8;
        e->targetValues[param::drive] = 0.7;
        e->reset();
        return run (*e, sine (97.0, 0.8, 48000), sine (6100.0, 0.5, 48000));
    };
    const Stereo a = run3 (12345);
    const Stereo b = run3 (12345);
    const Stereo c = run3 (54321);
    EXPECT_EQ (a.left, b.left);
    EXPECT_EQ (a.right, b.right);
    EXPECT_NE (a.left, c.left);
}
