#include "EngineFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace enginetest;

namespace
{
// The crusher alone: every other stage off, unfiltered sampling (alias 1).
std::unique_ptr<CrusherEngine> crusherOnly (int console, double rate = 48000.0)
{
    auto e = makeEngine (rate);
    allStagesOff (*e);
    setParam (*e, param::crushOn, 1);
    setParam (*e, param::console, console);
    e->targetValues[param::crunch] = 0.0;
    e->targetValues[param::alias] = 1.0;
    e->targetValues[param::quirk] = 0.0;
    e->reset();
    return e;
}
}

TEST (ConsoleCrusher, QuantiserSteps)
{
    auto e = makeEngine();
    const struct
    {
        double x, levels, q;
    } cases[] = {
        { 2.0, 8, 0.875 },
        { -2.0, 8, -1.0 },
        { 0.07, 8, 0.125 },
        { 0.06, 8, 0.0 },
        { -0.07, 8, -0.125 },
        { 0.93, 8, 0.875 },
        { -1.0, 8, -1.0 },
        { 0.3, 2, 0.5 },
        { 0.2, 2, 0.0 },
        { -0.3, 2, -0.5 },
        { 0.9, 2, 0.5 },
        { -0.8, 2, -1.0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (e->quantise (c.x, c.levels, 0.0), c.q) << c.x << " at " << c.levels;
}

TEST (ConsoleCrusher, Pocket4HoldsASteadyOverloadAtTopStep)
{
    auto e = crusherOnly (0);
    EXPECT_EQ (e->quantLevels, 8.0);
    runMono (*e, constant (2.0f, 4000));
    EXPECT_EQ (e->channels[0].heldValue, 0.875);
    EXPECT_EQ (e->channels[1].heldValue, 0.875);
}

TEST (ConsoleCrusher, CrunchAndBiasShareTheReduction)
{
    const struct
    {
        double bias, bits, rateFactor;
    } cases[] = {
        { 0.5, 2.0, 0.125 },
        { 0.0, 2.0, 1.0 },
        { 1.0, 7.0, 0.125 },
    };
    for (const auto& c : cases)
    {
        auto e = crusherOnly (1);
        e->targetValues[param::crunch] = 1.0;
        e->targetValues[param::bias] = c.bias;
        e->updateParameters (true);
        EXPECT_EQ (e->effectiveBits, c.bits) << c.bias;
        EXPECT_EQ (e->effectiveRate, 16744.0 * c.rateFactor) << c.bias;
        EXPECT_EQ (e->holdStep, e->effectiveRate / 48000.0);
    }

    // 2 bits: only -1, -0.5, 0 and 0.5 are held.
    auto e = crusherOnly (1);
    e->targetValues[param::crunch] = 1.0;
    e->updateParameters (true);
    std::set<double> held;
    const auto input = sine (333.0, 1.5, 4000);
    for (float x : input)
    {
        float out[1];
        e->process (&x, &x, out, out, 1, 0.0, 120.0, true);
        held.insert (e->channels[0].heldValue);
    }
    EXPECT_EQ (held, (std::set<double> { -1.0, -0.5, 0.0, 0.5 }));
}

TEST (ConsoleCrusher, HoldClockTicksAtTheConsoleRate)
{
    // POCKET 4 at 48 kHz: a step of 8192 / 48000 per sample.
    auto e = crusherOnly (0);
    std::vector<int> ticks;
    for (int i = 0; i < 60; ++i)
    {
        const double before = e->holdPhase;
        float x = 0.0f, out;
        e->process (&x, &x, &out, &out, 1, 0.0, 120.0, true);
        if (e->holdPhase < before)
            ticks.push_back (i);
    }
    EXPECT_EQ (ticks, (std::vector<int> { 5, 11, 17, 23, 29, 35, 41, 46, 52, 58 }));
}

TEST (ConsoleCrusher, BadContactsJitterTheClockWithTheFirstDrawOfATickSample)
{
    auto e = crusherOnly (0);
    setParam (*e, param::dacOn, 1);
    e->targetValues[param::contacts] = 1.0;
    e->targetValues[param::drive] = 0.0;
    e->updateParameters (true);

    // Samples 0..4 draw the glitch and dropout tests only; sample 5 ticks and
    // draws the jitter before them.
    CrusherEngine reference;
    reference.rngState = e->rngState;
    for (int draw = 0; draw < 10; ++draw)
        ASSERT_GT (reference.nextUniform(), e->glitchProbability);
    const double jitter = reference.nextUniform();
    double phase = 0.0;
    for (int i = 0; i < 6; ++i)
        phase += e->holdStep;
    const double expected = phase - 1.0 + (jitter - 0.5) * 1.0 * 0.12;

    runMono (*e, constant (0.0f, 6));
    EXPECT_EQ (e->holdPhase, expected);
}

TEST (ConsoleCrusher, RateAboveTheHostRateIsLimitedAndThenEverySampleTicks)
{
    auto e = crusherOnly (2, 22050.0);
    EXPECT_EQ (e->effectiveRate, 22050.0);
    EXPECT_EQ (e->holdStep, 1.0);
    // Every sample is a tick: the held value follows each new input sample.
    const float ramp[5] = { 0.1f, 0.2f, -0.3f, 0.4f, -0.5f };
    for (float x : ramp)
    {
        float out[1];
        e->process (&x, &x, out, out, 1, 0.0, 120.0, true);
        EXPECT_EQ (e->channels[0].heldValue, e->quantise (x, e->quantLevels, 0.0)) << x;
    }
}

TEST (ConsoleCrusher, Super16BlockScale)
{
    auto e = crusherOnly (2, 32000.0); // holdStep 1
    e->targetValues[param::quirk] = 1.0;
    e->updateParameters (true);
    ChannelState& c = e->channels[0];
    for (int tick = 1; tick <= 15; ++tick)
    {
        e->crushChannel (0, 1.0, true);
        EXPECT_EQ (c.blockScale, 0.125) << tick;
    }
    // The 16th tick completes the block and already uses the new scale.
    e->crushChannel (0, 1.0, true);
    EXPECT_EQ (c.blockScale, 1.0);
    EXPECT_EQ (c.heldValue, 0.875);
    for (int tick = 0; tick < 16; ++tick)
        e->crushChannel (0, 0.0, true);
    EXPECT_EQ (c.blockScale, 0x1.0p-12);
    EXPECT_EQ (c.blockCount, 0);
}

TEST (ConsoleCrusher, Disc32AdpcmStepsAndStaysInRange)
{
    auto e = crusherOnly (3, 22050.0);
    e->targetValues[param::quirk] = 1.0;
    e->updateParameters (true);
    ChannelState& c = e->channels[0];
    // s = 16383, step 7: code 7, dq = 0 + 7 + 3 + 1.
    e->crushChannel (0, 0.5, true);
    EXPECT_EQ (c.adpcmPredictor, 11);
    EXPECT_EQ (c.adpcmStepIndex, 8);
    EXPECT_EQ (c.heldValue, 11.0 / 32768.0);

    // The next steps walk up the step table and back down.
    const struct
    {
        double v;
        int32_t predictor, index;
    } steps[] = {
        { 0.5, 41, 16 },
        { 0.5, 104, 24 },
        { 0.5, 240, 32 },
        { -1.0, -53, 40 },
        { -1.0, -684, 48 },
        { 0.25, 673, 56 },
        { 0.0, 91, 55 },
    };
    for (const auto& step : steps)
    {
        e->crushChannel (0, step.v, true);
        EXPECT_EQ (c.adpcmPredictor, step.predictor) << step.v;
        EXPECT_EQ (c.adpcmStepIndex, step.index) << step.v;
    }

    const double wild[] = { 5.0, -5.0, 1.0, -1.0, 0.999, -0.999, 100.0, -100.0 };
    for (int round = 0; round < 200; ++round)
        for (double v : wild)
        {
            e->crushChannel (0, v, true);
            ASSERT_GE (c.adpcmStepIndex, 0);
            ASSERT_LE (c.adpcmStepIndex, 88);
            ASSERT_GE (c.adpcmPredictor, -32768);
            ASSERT_LE (c.adpcmPredictor, 32767);
        }
    EXPECT_EQ (c.adpcmStepIndex, 88);
}

TEST (ConsoleCrusher, QuirkZeroLeavesEveryCodecAtRest)
{
    for (int console : { 1, 2, 3 })
    {
        auto e = crusherOnly (console);
        runMono (*e, sine (440.0, 0.9, 3000));
        const ChannelState& c = e->channels[0];
        EXPECT_EQ (c.deltaIntegrator, 0.0) << console;
        EXPECT_EQ (c.blockScale, 0.125) << console;
        EXPECT_EQ (c.blockCount, 0) << console;
        EXPECT_EQ (c.adpcmPredictor, 0) << console;
        EXPECT_EQ (c.adpcmStepIndex, 0) << console;
    }
}

TEST (ConsoleCrusher, OnlyHome8HasAnIdleToneOnSilence)
{
    for (int console = 0; console < consoleCount; ++console)
    {
        auto e = crusherOnly (console, 16744.0);
        e->targetValues[param::quirk] = 0.5;
        e->updateParameters (true);
        const Stereo out = runMono (*e, constant (0.0f, 2000));
        bool silent = true;
        for (float x : out.left)
            silent = silent && x == 0.0f;
        EXPECT_EQ (silent, console != 1) << consolePresets[console].name;
    }

    // HOME 8 at its own rate ticks every sample: the integrator steps -1/32, 0, -1/32, ...
    auto e = crusherOnly (1, 16744.0);
    e->targetValues[param::quirk] = 0.5;
    e->updateParameters (true);
    for (int i = 0; i < 6; ++i)
    {
        float x = 0.0f, out[1];
        e->process (&x, &x, out, out, 1, 0.0, 120.0, true);
        const bool down = i % 2 == 0;
        EXPECT_EQ (e->channels[0].deltaIntegrator, down ? -1.0 / 32.0 : 0.0) << i;
        EXPECT_EQ (e->channels[0].heldValue, down ? -0.5 / 32.0 : 0.0) << i;
    }
}

TEST (ConsoleCrusher, RawPassesTheStaircaseAndSoftFiltersAtAThirdOfTheRate)
{
    auto e = crusherOnly (1);
    setParam (*e, param::recon, 1);
    e->updateParameters (true);
    e->targetValues[param::crunch] = 0.0;
    for (float x : sine (700.0, 0.8, 500))
    {
        const double held = e->crushChannel (0, x, true);
        EXPECT_EQ (held, e->channels[0].heldValue);
    }

    setParam (*e, param::recon, 2);
    e->updateParameters (false);
    Biquad expected;
    e->designLowpass (expected, 0.33 * e->effectiveRate, 0.54);
    EXPECT_EQ (e->reconFilters[0].b0[0], expected.b0);
    EXPECT_EQ (e->reconFilters[0].a1[1], expected.a1);
    e->designLowpass (expected, 0.33 * e->effectiveRate, 1.31);
    EXPECT_EQ (e->reconFilters[1].a2[1], expected.a2);
}

TEST (ConsoleCrusher, FiltersAreRedesignedOnlyWhenSomethingMoved)
{
    auto e = makeEngine();
    EXPECT_EQ (e->lastFilterCutoff, std::min (0.45 * 48000.0, 0.45 * e->effectiveRate));

    // A snapped update always redesigns; a glide that moves the cutoff by
    // 0.5 Hz or less keeps the old design.
    e->targetValues[param::crunch] = 0.2501;
    e->updateParameters (true);
    const double designed = e->lastFilterCutoff;
    EXPECT_EQ (designed, 0.45 * e->effectiveRate);
    e->targetValues[param::crunch] = 0.2503;
    e->updateParameters (false);
    EXPECT_NE (0.45 * e->effectiveRate, designed);
    EXPECT_EQ (e->lastFilterCutoff, designed);

    e->targetValues[param::crunch] = 0.9;
    e->updateParameters (false);
    EXPECT_EQ (e->lastFilterCutoff, 0.45 * e->effectiveRate);

    setParam (*e, param::console, 2);
    e->updateParameters (false);
    EXPECT_EQ (e->lastConsoleIndex, 2);
    setParam (*e, param::recon, 2);
    e->updateParameters (false);
    EXPECT_EQ (e->lastReconMode, 2);
}

TEST (ConsoleCrusher, DitherWhileTheNoiseFollowerIsSilentChangesNothingButDraws)
{
    auto plain = crusherOnly (0);
    auto dithered = crusherOnly (0);
    dithered->targetValues[param::dither] = 1.0;
    dithered->updateParameters (true);
    const auto input = sine (200.0, 0.6, 960);
    const Stereo a = runMono (*plain, input);
    const Stereo b = runMono (*dithered, input);
    EXPECT_EQ (a.left, b.left);

    // Two draws per quantised sample (two channels per tick).
    CrusherEngine reference;
    reference.rngState = plain->rngState;
    const int ticks = static_cast<int> (960 * 8192.0 / 48000.0);
    for (int i = 0; i < ticks * 4; ++i)
        reference.nextUniform();
    EXPECT_EQ (dithered->rngState, reference.rngState);
}

TEST (ConsoleCrusher, SwitchedOffItRestsAndPassesTheSignal)
{
    auto e = crusherOnly (3);
    e->targetValues[param::quirk] = 1.0;
    e->updateParameters (true);
    runMono (*e, sine (300.0, 0.5, 1000));
    const ChannelState before = e->channels[0];
    const double phase = e->holdPhase;

    setParam (*e, param::crushOn, 0);
    e->updateParameters (true);
    const auto input = sine (300.0, 0.5, 1000);
    const Stereo out = runMono (*e, input);
    EXPECT_EQ (out.left, input); // nothing else runs, mix 1, unity output
    EXPECT_EQ (e->channels[0].adpcmPredictor, before.adpcmPredictor);
    EXPECT_EQ (e->channels[0].heldValue, before.heldValue);
    EXPECT_EQ (e->holdPhase, phase);
}
