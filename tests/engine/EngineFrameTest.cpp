/*
 * Checks the engine's frame-level behaviour through its public calls: which sample rates prepare
 * accepts, how tempo is used, the 32-sample parameter update grid, gliding versus immediate
 * parameters, range clamping, the silent-input flag, in-place and zero-length processing, filter
 * coefficient designs and seeded randomness. Most tests build a fresh engine with makeEngine,
 * write targets with setTarget, then call process or updateParameters. They then compare
 * currentValue, targetValue or publishedMeters against values computed the way the engine computes
 * them. Every comparison is exact (EXPECT_EQ or memcmp), so any change to the order of
 * floating-point steps inside the engine shows up here.
 */
#include "EngineFixture.h"

#include "engine/Biquad.h"
#include "engine/RandomSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace enginetest;

namespace
{
// The 30 ms glide per update of 32 samples, as the engine computes it.
const double smoothingAt48k = 1.0 - std::exp (-32.0 / (0.03 * 48000.0));

// The beat the engine publishes after one period of 1024 samples from `beat`.
double publishedBeatAfter1024 (CrusherEngine& e, double beat, double bpm)
{
    std::vector<float> out (1024);
    // With the last argument false the engine reads no input, so null pointers are passed; both
    // channels share one output buffer because only the published beat is read afterwards.
    e.process (nullptr, nullptr, out.data(), out.data(), 1024, beat, bpm, false);
    // 1024 samples is exactly one meter period, so this single call must publish; otherwise the
    // beat returned below would be stale.
    EXPECT_TRUE (e.metersFresh());
    return e.publishedMeters().beat;
}
}

// Exact first draws pin both the generator's arithmetic and its default seed, so any change to
// either fails here even if the distribution stays fine.
TEST (EngineFrame, RandomGeneratorFirstDraws)
{
    RandomSource r;
    // Seventeen digits: the shortest text that reads back as the same double.
    EXPECT_EQ (r.nextUniform(), 0.052790873358508184);
    EXPECT_EQ (r.nextUniform(), 0.33112028100185353);

    // A zero seed would lock the generator at 0; it draws from the default seed instead.
    RandomSource zero;
    // Seeding with 0 is redirected to the default seed, so the first draw matches that of an
    // unseeded source.
    zero.seed (0);
    EXPECT_EQ (zero.nextUniform(), 0.052790873358508184);
    EXPECT_NE (zero.currentState(), 0u);
}

// Without prepare, targets and current values are zero rather than the table defaults, and the
// random state starts at the default seed.
TEST (EngineFrame, ConstructedEngineHoldsZerosAndTheMeterDefaults)
{
    CrusherEngine e;
    EXPECT_EQ (e.targetValue (param::console), 0.0);
    EXPECT_EQ (e.currentValue (param::output), 0.0);
    EXPECT_EQ (e.randomState(), RandomSource::defaultSeed);
    EXPECT_FALSE (e.metersFresh());
    // Before the first publication the owner reads bits 8 and rate 16000.
    EXPECT_EQ (e.publishedMeters().bits, 8.0);
    EXPECT_EQ (e.publishedMeters().rate, 16000.0);
}

TEST (EngineFrame, PrepareRestoresDefaultsAndTheRatesCoefficients)
{
    auto e = makeEngine();
    // Every target is moved off its default so that prepare has to overwrite both target and
    // current values for the loop below to pass.
    for (int i = 0; i < parameterCount; ++i)
        e->setTarget (i, 0.123);
    ASSERT_TRUE (e->prepare (44100.0));
    for (int i = 0; i < parameterCount; ++i)
    {
        EXPECT_EQ (e->targetValue (i), getDefaultValue (i)) << parameterIds[i];
        EXPECT_EQ (e->currentValue (i), getDefaultValue (i)) << parameterIds[i];
    }
    // The first sample after prepare glides by the 30 ms smoothing of the new rate.
    e->setTarget (param::crunch, 1.0);
    float out;
    // A one-sample call is enough, because an update runs at the first sample of the update grid.
    e->process (nullptr, nullptr, &out, &out, 1, 0.0, 120.0, false);
    // Worked: crunch starts at its default 0.25. At 44100 one update covers 1 − exp(−32/1323) ≈
    // 0.0239 of the 0.75 gap, so crunch reads about 0.2679. The 48000 coefficient would give a
    // different value, so this shows prepare recomputed it.
    EXPECT_EQ (e->currentValue (param::crunch), 0.25 + (1.0 - 0.25) * (1.0 - std::exp (-32.0 / (0.03 * 44100.0))));
}

TEST (EngineFrame, PrepareRefusesBadRatesAndKeepsItsState)
{
    auto e = makeEngine (48000.0);
    allStagesOff (*e); // the published rate is then the engine's own
    e->reset();
    e->setTarget (param::crunch, 0.9);
    // NaN, infinity, negative, zero, just below 8000, just above 768000 and a huge finite rate are
    // each refused.
    const double bad[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -48000.0, 0.0, 7999.0, 768001.0, 1e12 };
    for (double rate : bad)
    {
        EXPECT_FALSE (e->prepare (rate)) << rate;
        // A refused prepare leaves the targets alone instead of restoring defaults.
        EXPECT_EQ (e->targetValue (param::crunch), 0.9);
    }
    runMono (*e, constant (0.0f, 1024));
    // The meters still report 48000, so the engine keeps running at the last accepted rate.
    EXPECT_EQ (e->publishedMeters().rate, 48000.0);
    // The bounds 8000 and 768000 are themselves accepted.
    EXPECT_TRUE (e->prepare (8000.0));
    EXPECT_TRUE (e->prepare (768000.0));
}

// Zero, negative and NaN tempos fall back to 120, while finite tempos are clamped to 20..400.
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
    for (const auto& c : cases)
    {
        auto e = makeEngine();
        // The beat advances by bpm / 60 / rate per sample. For example, 133 bpm over 1024 samples
        // at 48000 adds about 0.0473 beats to 2.0.
        EXPECT_EQ (publishedBeatAfter1024 (*e, 2.0, c.given), 2.0 + 1024 * (c.used / 60.0 / 48000.0)) << c.given;
    }
}

TEST (EngineFrame, ParameterUpdatesRunEvery32SamplesAcrossBlocks)
{
    auto split = makeEngine();
    auto whole = makeEngine();
    const auto input = sine (220.0, 0.4, 50);
    split->setTarget (param::crunch, 0.8);
    whole->setTarget (param::crunch, 0.8);
    // One glide step from the crunch default 0.25 toward 0.8.
    const double oneStep = 0.25 + (0.8 - 0.25) * smoothingAt48k;

    // Blocks of 10 and 40 update at the 1st and the 33rd sample overall, as one block of 50 does.
    float left10[10], right10[10], left40[40], right40[40], left50[50], right50[50];
    // The first block updates at overall sample 0.
    split->process (input.data(), input.data(), left10, right10, 10, 0.0, 120.0, true);
    EXPECT_EQ (split->currentValue (param::crunch), oneStep);
    // Samples 10..31 fall between updates, so the value must not move.
    split->process (input.data() + 10, input.data() + 10, left40, right40, 22, 0.0, 120.0, true);
    EXPECT_EQ (split->currentValue (param::crunch), oneStep);
    // This call starts at overall sample 32, so its first sample runs the second update. Writing
    // at left40 + 22 keeps left40 holding samples 10..49 in order.
    split->process (input.data() + 32, input.data() + 32, left40 + 22, right40 + 22, 18, 0.0, 120.0, true);
    EXPECT_EQ (split->currentValue (param::crunch), oneStep + (0.8 - oneStep) * smoothingAt48k);

    whole->process (input.data(), input.data(), left50, right50, 50, 0.0, 120.0, true);
    // Bit-for-bit equality of the left outputs shows the block split changes nothing.
    EXPECT_EQ (0, std::memcmp (left10, left50, sizeof (left10)));
    EXPECT_EQ (0, std::memcmp (left40, left50 + 10, sizeof (left40)));
    EXPECT_EQ (split->currentValue (param::crunch), whole->currentValue (param::crunch));
}

// Switch-like parameters such as console take their new value as soon as setTarget is called,
// while continuous ones wait for an update.
TEST (EngineFrame, SmoothingGlidesContinuousValuesAndStepsSwitchesAtOnce)
{
    auto e = makeEngine();
    e->setTarget (param::crunch, 1.0);
    e->setTarget (param::console, 3.0);
    EXPECT_EQ (e->currentValue (param::console), 3.0);
    // false glides one step toward the targets; true jumps straight to them.
    e->updateParameters (false);
    // Worked: 0.25 + 0.75 × 0.02198 ≈ 0.2665.
    EXPECT_EQ (e->currentValue (param::crunch), 0.25 + (1.0 - 0.25) * smoothingAt48k);
    e->updateParameters (true);
    EXPECT_EQ (e->currentValue (param::crunch), 1.0);
}

TEST (EngineFrame, ValuesAreHeldInRangeAndNonFiniteOnesTakeTheirDefaults)
{
    auto e = makeEngine();
    e->setTarget (param::crunch, std::nan (""));
    e->setTarget (param::drive, 7.0);
    e->setTarget (param::echo, -3.0);
    e->setTarget (param::eNote, std::numeric_limits<double>::infinity());
    // Index parameterCount and index -1 are both outside the table and must change nothing.
    e->setTarget (parameterCount, 0.5); // outside the table: ignored
    e->setTarget (-1, 0.5);
    EXPECT_EQ (e->targetValue (param::crunch), getDefaultValue (param::crunch));
    // Out-of-range finite values are clamped to 0..1, while NaN and infinity take the default.
    EXPECT_EQ (e->targetValue (param::drive), 1.0);
    EXPECT_EQ (e->targetValue (param::echo), 0.0);
    EXPECT_EQ (e->targetValue (param::eNote), getDefaultValue (param::eNote));
    // The current value of eNote also takes the default at once, as with other stepped parameters.
    EXPECT_EQ (e->currentValue (param::eNote), getDefaultValue (param::eNote));
}

TEST (EngineFrame, ASettledEngineStillFollowsNewValuesAndTheTempo)
{
    // The echo alone, one repeat at a sixteenth: the repeat's delay shows the tempo in use.
    auto e = makeEngine();
    allStagesOff (*e);
    setParam (*e, param::echoOn, 1);
    e->setTarget (param::echo, 1.0);
    e->setTarget (param::eFb, 0.0);
    setParam (*e, param::eNote, 0);
    // 12800 samples is 400 updates, long enough for every glide to reach its target.
    runMono (*e, constant (0.0f, 32 * 400)); // long settled
    // Returns the index of the first non-zero output after the impulse at sample 0, which is where
    // the single repeat appears; it returns -1 if nothing follows.
    auto firstRepeat = [&e] (double bpm) {
        std::vector<float> in (30000, 0.0f), out (30000);
        in[0] = 0.5f;
        e->process (in.data(), in.data(), out.data(), out.data(), 30000, 0.0, bpm, true);
        for (size_t i = 1; i < out.size(); ++i)
            if (out[i] != 0.0f)
                return static_cast<int> (i);
        return -1;
    };
    // A sixteenth at 120 bpm is 0.125 s, which is 6000 samples at 48000; at 60 bpm it doubles to
    // 12000.
    EXPECT_EQ (firstRepeat (120.0), 6000);
    // Another settled stretch of silence lets the second measurement start from the same quiet
    // state.
    runMono (*e, constant (0.0f, 32 * 400));
    EXPECT_EQ (firstRepeat (60.0), 12000);

    // A write after the glides settled is glided to like any other.
    e->setTarget (param::drive, 0.95);
    e->updateParameters (false);
    // Worked: from the drive default 0.15, one step reaches 0.15 + 0.8 × 0.02198 ≈ 0.1676.
    EXPECT_EQ (e->currentValue (param::drive), 0.15 + (0.95 - 0.15) * smoothingAt48k);
}

TEST (EngineFrame, SilentInputFlagSkipsTheBuffersAndActsAsSilence)
{
    auto flagged = makeEngine();
    auto zeros = makeEngine();
    for (auto* e : { flagged.get(), zeros.get() })
    {
        setParam (*e, param::console, 1); // the idle tone of HOME 8 and noise make the output non-trivial
        e->setTarget (param::noise, 1.0);
        setParam (*e, param::nKey, 3);
    }
    std::vector<float> outA (2000), outB (2000), outC (2000), outD (2000);
    // With the flag false and null inputs, the result must equal processing real zeros with the
    // flag true.
    flagged->process (nullptr, nullptr, outA.data(), outB.data(), 2000, 0.0, 120.0, false);
    const auto silence = constant (0.0f, 2000);
    zeros->process (silence.data(), silence.data(), outC.data(), outD.data(), 2000, 0.0, 120.0, true);
    EXPECT_EQ (outA, outC);
    EXPECT_EQ (outB, outD);
    // Shows the output is not silence, so the two equalities above are meaningful.
    EXPECT_NE (outA, silence);
}

TEST (EngineFrame, ProcessingInPlaceMatchesSeparateBuffers)
{
    auto a = makeEngine();
    auto b = makeEngine();
    auto left = sine (150.0, 0.7, 3000);
    auto right = sine (3000.0, 0.3, 3000);
    const Stereo separate = run (*a, left, right);
    // The outputs alias the inputs, yet the result must be bit-identical to engine a's separate
    // buffers.
    b->process (left.data(), right.data(), left.data(), right.data(), 3000, 0.0, 120.0, true);
    EXPECT_EQ (left, separate.left);
    EXPECT_EQ (right, separate.right);
}

TEST (EngineFrame, ZeroSamplesWriteNothingButStillSetTheBeat)
{
    auto e = makeEngine();
    float out = 5.0f;
    // A zero-length call must leave the output untouched and publish no meters, but it still
    // records beat 7.5.
    e->process (nullptr, nullptr, &out, &out, 0, 7.5, 90.0, true);
    EXPECT_EQ (out, 5.0f);
    EXPECT_FALSE (e->metersFresh());
    // A call without a usable position runs on from there.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A NaN beat continues from the stored 7.5: 7.5 + 1024 × 1.5 / 48000 = 7.532.
    EXPECT_EQ (publishedBeatAfter1024 (*e, nan, 90.0), 7.5 + 1024 * (90.0 / 60.0 / 48000.0));
}

TEST (EngineFrame, FilterDesigns)
{
    Biquad f;
    // The state values are preset to prove that the design functions rewrite only the
    // coefficients.
    f.z1 = 0.25;
    f.z2 = -0.5;
    designLowpassAt (f, 48000.0, 1000.0, 0.707);
    EXPECT_EQ (f.b0, 0.0039160766836994635);
    EXPECT_EQ (f.b1, 0.007832153367398927);
    EXPECT_EQ (f.b2, 0.0039160766836994635);
    EXPECT_EQ (f.a1, -1.8153179156742147);
    EXPECT_EQ (f.a2, 0.8309822224090126);
    EXPECT_EQ (f.z1, 0.25);
    EXPECT_EQ (f.z2, -0.5);

    designHighpassAt (f, 48000.0, 6500.0, 0.7);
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
        designLowpassAt (asked, 48000.0, c.asked, 0.7);
        designLowpassAt (used, 48000.0, c.used, 0.7);
        // The whole struct, state included, must match the design at the clamped cutoff.
        EXPECT_EQ (0, std::memcmp (&asked, &used, sizeof (Biquad))) << c.asked;
        designHighpassAt (asked, 48000.0, c.asked, 0.7);
        designHighpassAt (used, 48000.0, c.used, 0.7);
        EXPECT_EQ (0, std::memcmp (&asked, &used, sizeof (Biquad))) << c.asked;
    }

    // One step of the transposed direct form II.
    Biquad g { 0.5, 0.25, 0.125, -0.5, 0.25, 0.0, 0.0 };
    // Worked: y = 0.5·1 + 0 = 0.5; z1 = 0.25·1 − (−0.5)(0.5) + 0 = 0.5; z2 = 0.125·1 − 0.25·0.5 =
    // 0.
    EXPECT_EQ (stepBiquad (g, 1.0), 0.5);
    EXPECT_EQ (g.z1, 0.25 + 0.5 * 0.5);
    EXPECT_EQ (g.z2, 0.125 - 0.25 * 0.5);
}

TEST (EngineFrame, SameSeedSameOutputDifferentSeedDifferentOutput)
{
    // Renders one second of stereo with the random-driven stages turned up, so the seed has an
    // effect on the result.
    auto render = [] (uint64_t seed) {
        auto e = makeEngine();
        e->seedRandom (seed);
        e->setTarget (param::dither, 1.0);
        e->setTarget (param::contacts, 1.0);
        e->setTarget (param::noise, 0.6);
        e->setTarget (param::chip, 0.8);
        e->setTarget (param::echo, 0.7);
        e->setTarget (param::eDegrade, 0.8);
        e->setTarget (param::drive, 0.7);
        e->reset();
        return run (*e, sine (97.0, 0.8, 48000), sine (6100.0, 0.5, 48000));
    };
    const Stereo a = render (12345);
    const Stereo b = render (12345);
    const Stereo c = render (54321);
    // The same seed gives bit-identical output, and a different seed must change at least the left
    // channel.
    EXPECT_EQ (a.left, b.left);
    EXPECT_EQ (a.right, b.right);
    EXPECT_NE (a.left, c.left);
}
