// The console crusher alone, checked by what comes out of it: with the Raw
// reconstruction and unfiltered sampling (alias 1) its output is the held
// staircase itself.
#include "EngineFixture.h"

#include "engine/Biquad.h"
#include "engine/ConsoleCrusher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace enginetest;

namespace
{
struct Crusher
{
    ConsoleCrusher stage;
    RandomSource random;
    double inputLevel = 0.0;

    double step (double x) { return leftOf (step (x, x)); }
    Pair step (double left, double right)
    {
        Pair x = pairOf (left, right);
        stage.advanceClock (0, random);
        stage.process (&x, &inputLevel, 1, nullptr);
        return x;
    }
};

CrusherSettings rawSampler (int console)
{
    CrusherSettings s;
    s.console = console;
    s.recon = 1; // Raw
    s.alias = 1.0;
    return s;
}

// A crusher at `rate`, reset, with the settings snapped in.
Crusher crusherAt (double rate, const CrusherSettings& s)
{
    Crusher c;
    c.stage.prepare (rate);
    c.stage.reset();
    c.stage.update (s, true);
    return c;
}

std::vector<double> outputs (Crusher& c, const std::vector<float>& input)
{
    std::vector<double> out;
    for (float x : input)
        out.push_back (c.step (x));
    return out;
}
}

TEST (ConsoleCrusher, QuantiserSteps)
{
    // At its own rate a console ticks on every sample and holds each one.
    const struct
    {
        int console;
        double crunch, bias, rate;
        double x, held;
    } cases[] = {
        // POCKET 4: 4 bits, steps of 1/8 within [-1, 0.875]
        { 0, 0.0, 0.5, 8192.0, 2.0, 0.875 },
        { 0, 0.0, 0.5, 8192.0, -2.0, -1.0 },
        { 0, 0.0, 0.5, 8192.0, 0.07, 0.125 },
        { 0, 0.0, 0.5, 8192.0, 0.06, 0.0 },
        { 0, 0.0, 0.5, 8192.0, -0.07, -0.125 },
        { 0, 0.0, 0.5, 8192.0, 0.93, 0.875 },
        { 0, 0.0, 0.5, 8192.0, -1.0, -1.0 },
        // HOME 8 crunched to 2 bits (bias 0 keeps its rate): -1, -0.5, 0 and 0.5
        { 1, 1.0, 0.0, 16744.0, 0.3, 0.5 },
        { 1, 1.0, 0.0, 16744.0, 0.2, 0.0 },
        { 1, 1.0, 0.0, 16744.0, -0.3, -0.5 },
        { 1, 1.0, 0.0, 16744.0, 0.9, 0.5 },
        { 1, 1.0, 0.0, 16744.0, -0.8, -1.0 },
        // SUPER 16 above the host rate is held to it: 8 bits at 22050 Hz
        { 2, 0.0, 0.5, 22050.0, 0.1, 13.0 / 128.0 },
        { 2, 0.0, 0.5, 22050.0, 0.2, 26.0 / 128.0 },
        { 2, 0.0, 0.5, 22050.0, -0.3, -38.0 / 128.0 },
        { 2, 0.0, 0.5, 22050.0, -0.5, -0.5 },
    };
    for (const auto& c : cases)
    {
        CrusherSettings s = rawSampler (c.console);
        s.crunch = c.crunch;
        s.bias = c.bias;
        Crusher crusher = crusherAt (c.rate, s);
        double held = 0.0;
        for (int i = 0; i < 4; ++i) // the same value on every sample: the anti-alias state does not matter
            held = crusher.step (c.x);
        EXPECT_EQ (held, c.held) << consolePresets[c.console].name << ", " << c.x;
    }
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
        CrusherSettings s = rawSampler (1);
        s.crunch = 1.0;
        s.bias = c.bias;
        const Crusher crusher = crusherAt (48000.0, s);
        EXPECT_EQ (crusher.stage.effectiveBits(), c.bits) << c.bias;
        EXPECT_EQ (crusher.stage.effectiveRate(), 16744.0 * c.rateFactor) << c.bias;
    }

    // 2 bits: only -1, -0.5, 0 and 0.5 are held.
    CrusherSettings s = rawSampler (1);
    s.crunch = 1.0;
    Crusher crusher = crusherAt (48000.0, s);
    const auto out = outputs (crusher, sine (333.0, 1.5, 4000));
    EXPECT_EQ (std::set<double> (out.begin(), out.end()), (std::set<double> { -1.0, -0.5, 0.0, 0.5 }));
}

TEST (ConsoleCrusher, HoldClockTicksAtTheConsoleRate)
{
    // POCKET 4 at 48 kHz: a step of 8192 / 48000 per sample. The input moves
    // to another level on every sample, so the output moves only on a tick.
    Crusher crusher = crusherAt (48000.0, rawSampler (0));
    std::vector<int> ticks;
    double last = crusher.step (0.0);
    for (int i = 1; i < 60; ++i)
    {
        const double held = crusher.step (-1.0 + (i % 16) / 8.0);
        if (held != last)
            ticks.push_back (i);
        last = held;
    }
    EXPECT_EQ (ticks, (std::vector<int> { 5, 11, 17, 23, 29, 35, 41, 46, 52, 58 }));
}

TEST (ConsoleCrusher, BadContactsJitterTheClockOnEachTick)
{
    CrusherSettings s = rawSampler (0);
    s.clockJitter = 1.0;
    Crusher crusher = crusherAt (48000.0, s);
    // The first tick comes at sample 5 as without jitter and draws the
    // jitter; the next tick falls where the jittered phase reaches 1.
    RandomSource reference;
    const double step = 8192.0 / 48000.0;
    double phase = 0.0;
    for (int i = 0; i < 6; ++i)
        phase += step;
    phase = phase - 1.0 + (reference.nextUniform() - 0.5) * 0.12;
    int expected = 5;
    while (phase < 1.0)
    {
        phase += step;
        ++expected;
    }

    std::vector<int> ticks;
    double last = crusher.step (0.0);
    for (int i = 1; ticks.size() < 2; ++i)
    {
        const double held = crusher.step (-1.0 + (i % 16) / 8.0);
        if (held != last)
            ticks.push_back (i);
        last = held;
    }
    EXPECT_EQ (ticks, (std::vector<int> { 5, expected }));
}

TEST (ConsoleCrusher, Super16BlockScale)
{
    CrusherSettings s = rawSampler (2);
    s.quirk = 1.0;
    Crusher crusher = crusherAt (32000.0, s); // a tick on every sample
    // The first 15 ticks after a reset use the scale 0.125: the top code 7 is 0.109375.
    for (int tick = 1; tick <= 15; ++tick)
        EXPECT_EQ (crusher.step (1.0), 0.125 * 7.0 / 8.0) << tick;
    // The 16th completes a block with peak 1.0 and already uses its scale 1.0.
    EXPECT_EQ (crusher.step (1.0), 7.0 / 8.0);
    // A silent block brings the smallest scale, 2^-12.
    for (int tick = 0; tick < 16; ++tick)
        crusher.step (0.0);
    EXPECT_EQ (crusher.step (1.0), 0x1.0p-12 * 7.0 / 8.0);
}

TEST (ConsoleCrusher, Disc32AdpcmStepsAndStaysInRange)
{
    CrusherSettings s = rawSampler (3);
    s.quirk = 1.0;
    Crusher crusher = crusherAt (22050.0, s);
    // s = 16383, step 7: code 7, dq = 0 + 7 + 3 + 1; then the steps walk up
    // the step table and back down. The output is the predictor / 32768.
    const struct
    {
        double v;
        int32_t predictor;
    } steps[] = {
        { 0.5, 11 },
        { 0.5, 41 },
        { 0.5, 104 },
        { 0.5, 240 },
        { -1.0, -53 },
        { -1.0, -684 },
        { 0.25, 673 },
        { 0.0, 91 },
    };
    for (const auto& step : steps)
        EXPECT_EQ (crusher.step (step.v), step.predictor / 32768.0) << step.v;

    const double wild[] = { 5.0, -5.0, 1.0, -1.0, 0.999, -0.999, 100.0, -100.0 };
    for (int round = 0; round < 200; ++round)
        for (double v : wild)
        {
            const double out = crusher.step (v);
            ASSERT_GE (out, -1.0);
            ASSERT_LE (out, 32767.0 / 32768.0);
        }
}

TEST (ConsoleCrusher, QuirkZeroLeavesEveryCodecAtRest)
{
    // Whatever ran with quirk 0, the codec starts from its reset state once quirk is raised.
    const auto before = sine (440.0, 0.9, 3000);
    const auto after = sine (170.0, 0.7, 2000);
    for (int console : { 1, 2, 3 })
    {
        CrusherSettings s = rawSampler (console);
        Crusher used = crusherAt (consolePresets[console].rateHz, s);
        outputs (used, before);
        s.quirk = 1.0;
        used.stage.update (s, false);
        Crusher fresh = crusherAt (consolePresets[console].rateHz, s);
        EXPECT_EQ (outputs (used, after), outputs (fresh, after)) << consolePresets[console].name;
    }
}

TEST (ConsoleCrusher, OnlyHome8HasAnIdleToneOnSilence)
{
    for (int console = 0; console < consoleCount; ++console)
    {
        CrusherSettings s = rawSampler (console);
        s.recon = 0;
        s.alias = 0.35;
        s.quirk = 0.5;
        Crusher crusher = crusherAt (48000.0, s);
        const auto out = outputs (crusher, constant (0.0f, 2000));
        bool silent = true;
        for (double x : out)
            silent = silent && x == 0.0;
        EXPECT_EQ (silent, console != 1) << consolePresets[console].name;
    }

    // HOME 8 at its own rate ticks every sample: the integrator steps
    // -1/32, 0, -1/32, ..., so the held value alternates between -quirk/32 and 0.
    CrusherSettings s = rawSampler (1);
    s.quirk = 0.5;
    Crusher crusher = crusherAt (16744.0, s);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (crusher.step (0.0), i % 2 == 0 ? -0.5 / 32.0 : 0.0) << i;
}

TEST (ConsoleCrusher, SoftFiltersTheStaircaseAtAThirdOfTheRate)
{
    // Soft is the Raw staircase through two low-passes at a third of the
    // effective rate, whatever the console.
    for (int console = 0; console < consoleCount; ++console)
    {
        CrusherSettings s = rawSampler (console);
        s.crunch = 0.4;
        Crusher raw = crusherAt (48000.0, s);
        s.recon = 2;
        Crusher soft = crusherAt (48000.0, s);
        const double r = soft.stage.effectiveRate();
        Biquad first, second;
        designLowpassAt (first, 48000.0, 0.33 * r, 0.54);
        designLowpassAt (second, 48000.0, 0.33 * r, 1.31);
        for (float x : sine (700.0, 0.8, 2000))
        {
            const double staircase = raw.step (x);
            ASSERT_EQ (soft.step (x), stepBiquad (second, stepBiquad (first, staircase))) << consolePresets[console].name;
        }
    }
}

TEST (ConsoleCrusher, FiltersAreDesignedAgainOnlyWhenSomethingMoved)
{
    // Two crushers with the same settings and state give the same output
    // only if their filters were designed for the same values: one reaches
    // the settings by an update, the other has them snapped in.
    const auto input = sine (1500.0, 0.6, 3000);
    auto sameAsSnapped = [&input] (const CrusherSettings& from, const CrusherSettings& to) {
        Crusher moved = crusherAt (48000.0, from);
        moved.stage.update (to, false);
        Crusher snapped = crusherAt (48000.0, to);
        return outputs (moved, input) == outputs (snapped, input);
    };
    CrusherSettings base;
    base.console = 1;
    base.crunch = 0.2501;
    base.alias = 0.35;

    CrusherSettings nudged = base;
    nudged.crunch = 0.25014; // moves the cutoff by about 0.37 Hz
    EXPECT_FALSE (sameAsSnapped (base, nudged));

    CrusherSettings crunched = base;
    crunched.crunch = 0.9;
    EXPECT_TRUE (sameAsSnapped (base, crunched));
    CrusherSettings otherConsole = base;
    otherConsole.console = 2;
    EXPECT_TRUE (sameAsSnapped (base, otherConsole));
    CrusherSettings otherRecon = base;
    otherRecon.recon = 2;
    EXPECT_TRUE (sameAsSnapped (base, otherRecon));
}

TEST (ConsoleCrusher, DitherFollowsTheInputLevel)
{
    CrusherSettings s = rawSampler (0);
    Crusher plain = crusherAt (48000.0, s);
    s.dither = 1.0;
    Crusher quietInput = crusherAt (48000.0, s);
    Crusher loudInput = crusherAt (48000.0, s);
    loudInput.inputLevel = 1.0;
    const auto input = sine (200.0, 0.6, 4800);
    const auto undithered = outputs (plain, input);
    // While the noise stage's follower is silent the dither changes nothing...
    EXPECT_EQ (outputs (quietInput, input), undithered);
    // ...and at full level it moves some held values by a step.
    const auto dithered = outputs (loudInput, input);
    int moved = 0;
    for (size_t i = 0; i < input.size(); ++i)
    {
        ASSERT_LE (std::fabs (dithered[i] - undithered[i]), 0.125) << i;
        moved += dithered[i] != undithered[i];
    }
    EXPECT_GT (moved, 0);
}

TEST (ConsoleCrusher, DitherDrawsEvenWhenItChangesNothing)
{
    // Its two draws per quantised sample shift the bad contacts' sequence
    // that follows them in the engine.
    auto render = [] (double dither) {
        auto e = makeEngine();
        setParam (*e, param::noiseOn, 0);
        e->setTarget (param::contacts, 1.0);
        e->setTarget (param::dither, dither);
        e->reset();
        return runMono (*e, sine (200.0, 0.6, 48000)).left;
    };
    EXPECT_NE (render (0.0), render (1.0));

    auto withoutContacts = [] (double dither) {
        auto e = makeEngine();
        setParam (*e, param::noiseOn, 0);
        e->setTarget (param::dither, dither);
        e->reset();
        return runMono (*e, sine (200.0, 0.6, 48000)).left;
    };
    EXPECT_EQ (withoutContacts (0.0), withoutContacts (1.0));
}

TEST (ConsoleCrusher, SwitchedOffItRestsAndPassesTheSignal)
{
    // The engine with the crusher alone: the crusher off passes the signal,
    // and on again it resumes from where it stopped, as if the time off had not been.
    const int segment = 32 * 40; // whole update periods: a switch takes effect at a segment's start
    const auto first = sine (300.0, 0.5, segment);
    const auto middle = sine (900.0, 0.7, segment);
    const auto last = sine (450.0, 0.6, segment);
    auto crusherOnly = [] {
        auto e = makeEngine();
        allStagesOff (*e);
        setParam (*e, param::crushOn, 1);
        setParam (*e, param::console, 3);
        e->setTarget (param::quirk, 1.0);
        e->reset();
        return e;
    };
    auto interrupted = crusherOnly();
    runMono (*interrupted, first);
    setParam (*interrupted, param::crushOn, 0);
    EXPECT_EQ (runMono (*interrupted, middle).left, middle); // nothing else runs, mix 1, unity output
    setParam (*interrupted, param::crushOn, 1);

    auto straight = crusherOnly();
    runMono (*straight, first);
    EXPECT_EQ (runMono (*interrupted, last).left, runMono (*straight, last).left);
}
