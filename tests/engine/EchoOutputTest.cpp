#include "EngineFixture.h"

#include "engine/BadContacts.h"
#include "engine/ClipShapes.h"
#include "engine/Echo.h"
#include "engine/OutputStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>

using namespace enginetest;

namespace
{
struct EchoRun
{
    Echo stage;
    MeterAccumulator meters;

    explicit EchoRun (const EchoSettings& s, double bpm = 120.0)
    {
        stage.prepare (48000.0);
        stage.reset();
        stage.update (s, bpm);
    }
    double step (double x)
    {
        Pair y = pairOf (x, x);
        stage.process (&y, 1, meters);
        return leftOf (y);
    }
    // The echo of an impulse: the output after its first sample.
    std::vector<double> impulse (int length)
    {
        std::vector<double> out;
        step (0.5);
        for (int i = 1; i < length; ++i)
            out.push_back (step (0.0));
        return out;
    }
};

EchoSettings loudEcho (int note = 0)
{
    EchoSettings s;
    s.amount = 1.0;
    s.feedback = 1.0;
    s.note = note;
    s.tone = 1.0;
    return s;
}

// Index of the first sample that is not 0, or -1.
int firstSound (const std::vector<double>& v)
{
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i] != 0.0)
            return static_cast<int> (i);
    return -1;
}

double sumAbs (const std::vector<float>& v, size_t from, size_t to)
{
    double s = 0.0;
    for (size_t i = from; i < to; ++i)
        s += std::fabs (v[i]);
    return s;
}

double energy (const std::vector<double>& v, size_t from, size_t to)
{
    double e = 0.0;
    for (size_t i = from; i < to; ++i)
        e += v[i] * v[i];
    return e;
}
}

TEST (Echo, DelayFollowsTempoAndIsLimitedByTheLine)
{
    // An impulse at sample 0 returns after the delay (the vector starts at sample 1).
    EXPECT_EQ (firstSound (EchoRun (loudEcho (0), 120.0).impulse (7000)), 6000 - 1);  // 1/16 at 120 BPM
    EXPECT_EQ (firstSound (EchoRun (loudEcho (4), 80.0).impulse (37000)), 36000 - 1); // 1/4 at 80 BPM
    // At 20 BPM a half note (6 s) is limited to the line (12 + 3.1 s) minus 8 samples.
    EXPECT_EQ (firstSound (EchoRun (loudEcho (6), 20.0).impulse (150000)), 148812 - 8 - 1);
}

TEST (Echo, FullFeedbackRepeatsAlwaysDecay)
{
    // eFb 1 is a feedback of 0.9, and neither filter amplifies: each
    // repeat has at most 0.81 of the energy of the one before.
    const auto out = EchoRun (loudEcho (0)).impulse (6000 * 8);
    double last = energy (out, 6000 - 1, 2 * 6000 - 1);
    EXPECT_GT (last, 0.0);
    for (int repeat = 2; repeat < 8; ++repeat)
    {
        const double now = energy (out, repeat * 6000 - 1, (repeat + 1) * 6000 - 1);
        EXPECT_GT (now, 0.0) << repeat;
        EXPECT_LE (now, 0.81 * last) << repeat;
        last = now;
    }
}

TEST (Echo, PingPongStartsLeftThenAlternates)
{
    auto e = makeEngine();
    allStagesOff (*e);
    setParam (*e, param::echoOn, 1);
    setParam (*e, param::ePing, 1);
    setParam (*e, param::eNote, 0); // 6000 samples at 120 BPM
    e->setTarget (param::echo, 1.0);
    e->setTarget (param::eFb, 1.0);
    e->setTarget (param::eDegrade, 0.0);
    e->setTarget (param::eTone, 1.0);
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
    EchoSettings s = loudEcho (0);
    EchoRun echo (s);
    echo.impulse (1000);
    // The last sample with a send counted the first of the line's length:
    // the repeats go on for one line length less one sample, then stop.
    s.on = false;
    echo.stage.update (s, 120.0);
    const int size = 12 + 148800;
    int lastSound = -1;
    for (int i = 0; i < size + 100; ++i)
        if (echo.step (0.0) != 0.0)
            lastSound = i;
    EXPECT_EQ (lastSound, size - 2);

    // The lines kept what they held: with the send back the repeats return at once.
    s.on = true;
    echo.stage.update (s, 120.0);
    EXPECT_NE (echo.step (0.0), 0.0);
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
    };
    for (const auto& c : cases)
        EXPECT_EQ (clipDriven (c.g, c.mode), c.out) << c.g << " in mode " << c.mode;
    // Soft is tanh, to within the bound of the engine's tanh.
    EXPECT_NEAR (clipDriven (0.5, 0), std::tanh (0.5), 2e-16);

    EXPECT_EQ (softClipOutput (0.8), 0.8);
    EXPECT_EQ (softClipOutput (-0.5), -0.5);
    EXPECT_NEAR (softClipOutput (1.0), 0.8 + 0.2 * std::tanh (1.0), 2e-16);
    EXPECT_EQ (softClipOutput (-1.0), -softClipOutput (1.0));
    EXPECT_EQ (softClipOutput (1e300), 1.0);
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

TEST (OutputStage, TanhIsWithinOneAndAHalfUnitsInTheLastPlace)
{
    // Against the long double tanh: the error in units of the last place of the exact value.
    auto ulpsOff = [] (double x) {
        const long double exact = tanhl (static_cast<long double> (x));
        const double magnitude = std::fabs (static_cast<double> (exact));
        const double ulp = std::nextafter (magnitude, 2.0) - magnitude;
        return static_cast<double> (fabsl (static_cast<long double> (tanhOf (x)) - exact)) / ulp;
    };
    double worst = 0.0;
    // Both forms and the seam between them at 0.625, then a spread of magnitudes from 2^-60 to 2^5.
    for (int i = 0; i <= 200000; ++i)
        worst = std::max (worst, ulpsOff (i * 1e-4));
    for (double x = 0.6249; x < 0.6251; x += 1e-9)
        worst = std::max (worst, ulpsOff (x));
    uint64_t state = 0x243F6A8885A308D3ull;
    for (int i = 0; i < 400000; ++i)
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const double unit = static_cast<double> (state >> 11) * 0x1.0p-53;
        worst = std::max (worst, ulpsOff (std::ldexp (1.0 + unit, static_cast<int> (state % 66) - 60)));
    }
    EXPECT_LE (worst, 1.5);

    // Odd, bit for bit; the ends exact; a NaN stays one.
    for (double x : { 0.0, 1e-300, 0.3, 0.625, 2.0, 19.1, 1e300, static_cast<double> (INFINITY) })
    {
        const double up = tanhOf (x);
        const double down = -tanhOf (-x);
        EXPECT_EQ (std::memcmp (&up, &down, sizeof up), 0) << x;
    }
    EXPECT_TRUE (std::signbit (tanhOf (-0.0)));
    EXPECT_EQ (tanhOf (19.1), 1.0);
    EXPECT_EQ (tanhOf (-static_cast<double> (INFINITY)), -1.0);
    EXPECT_TRUE (std::isnan (tanhOf (static_cast<double> (NAN))));

    // Each lane on its own, whichever form the other needs.
    const Pair mixed = tanhPair (pairOf (0.3, -5.0));
    EXPECT_EQ (leftOf (mixed), tanhOf (0.3));
    EXPECT_EQ (rightOf (mixed), tanhOf (-5.0));
}

namespace
{
struct Output
{
    OutputStage stage;
    RandomSource random;
    MeterAccumulator meters;

    explicit Output (const OutputSettings& s)
    {
        stage.prepare (48000.0);
        stage.reset();
        stage.update (s, true);
    }
    double step (double x, double dry = 0.0)
    {
        Pair y = pairOf (x, x);
        const Pair dryPair = pairOf (dry, dry);
        stage.decideContacts (0, random, meters);
        stage.process (&y, &dryPair, 1, false, meters);
        return leftOf (y);
    }
};
}

TEST (OutputStage, DriveGainAndItsMakeup)
{
    // A small signal stays in the clips' linear range: it comes out with the
    // drive's gain times the makeup, 1 / sqrt(gain) (1 / gain^0.42 for Wrap).
    // Both runs share the DC blocker, which is linear.
    const struct
    {
        int clip;
        double drive, gainDb;
    } cases[] = { { 0, 1.0, 12.0 }, { 1, 1.0, 12.0 }, { 2, 1.0, 24.0 * 0.58 }, { 0, 0.5, 6.0 } };
    for (const auto& c : cases)
    {
        OutputSettings s;
        s.clip = c.clip;
        Output plain (s);
        s.drive = c.drive;
        Output driven (s);
        for (float x : sine (1000.0, 1e-5, 480))
        {
            const double reference = plain.step (x);
            if (std::fabs (reference) > 1e-7)
                ASSERT_NEAR (driven.step (x) / reference, std::pow (10.0, c.gainDb / 20.0), 1e-6) << clipLabels[c.clip];
            else
                driven.step (x);
        }
    }
}

TEST (OutputStage, DacOffMeansNoDriveNoContactsNoJitter)
{
    auto render = [] (double amount) {
        auto e = makeEngine();
        allStagesOff (*e);
        setParam (*e, param::crushOn, 1);
        e->setTarget (param::contacts, amount);
        e->setTarget (param::drive, amount);
        e->updateParameters (true);
        return runMono (*e, sine (150.0, 0.7, 48000));
    };
    EXPECT_EQ (render (1.0).left, render (0.0).left);

    // With the crusher off as well the DC blocker rests and DC passes.
    auto e = makeEngine();
    allStagesOff (*e);
    e->setTarget (param::contacts, 1.0);
    e->updateParameters (true);
    EXPECT_EQ (runMono (*e, constant (0.5f, 4800)).left.back(), 0.5f);
    EXPECT_EQ (e->publishedMeters().glitches, 0);
}

TEST (OutputStage, MixAndOutputGain)
{
    OutputSettings s;
    s.dacOn = false;
    s.mix = 0.0;
    s.output = 1.0;
    Output out (s);
    // Mix 0: the dry input, soft-clipped above 0.8.
    EXPECT_NEAR (out.step (0.3, 1.0), 0.8 + 0.2 * std::tanh (1.0), 2e-16);
    EXPECT_EQ (out.step (0.3, 0.5), 0.5);

    // Output 1 is +12 dB on the wet signal only.
    s.mix = 1.0;
    out.stage.update (s, true);
    EXPECT_NEAR (out.step (0.1, 0.5), 0.1 * std::pow (10.0, 0.6), 1e-12);

    // A step of the mix glides by 0.2 % of the remaining distance per
    // sample: with wet 0 and dry 0.5 the output is 0.5 - 0.5 * mix.
    s.mix = 0.0;
    s.output = 0.5;
    out.stage.update (s, false);
    EXPECT_EQ (out.step (0.0, 0.5), 0.5 - 0.5 * 0.998);
    double last = 0.0;
    for (int i = 1; i < 500; ++i)
        last = out.step (0.0, 0.5);
    EXPECT_NEAR (last, 0.5 - 0.5 * std::pow (0.998, 500), 1e-12);
}

TEST (BadContacts, GlitchesAndDropoutsStayWithinTheirLengths)
{
    // A steady 0.25 on a 4-bit grid (levels 8): a glitch flips bit 3, 2 or 1
    // of its code 2 (1.0, 0.75 or 0.0 after the limit) for 1 to 7 samples,
    // starting the sample after its draw. Glitch runs are read before the
    // first dropout, whose fade-in never quite ends.
    std::map<int, int> glitchLengths;
    std::vector<int> dropoutLengths;
    int fadeIns = 0;
    for (uint64_t seed = 1; seed <= 12; ++seed)
    {
        BadContacts contacts;
        contacts.reset();
        contacts.update (1.0, 48000.0, 4.0, 8.0);
        RandomSource random;
        random.seed (seed);
        MeterAccumulator meters;
        bool beforeFirstDropout = true;
        int glitchRun = 0, dropoutRun = 0, sinceDropout = -1, dropoutsSeen = 0, glitchesSeen = 0;
        for (int i = 0; i < 48000 * 3; ++i)
        {
            contacts.decide (0, random, meters);
            const Pair x = contacts.apply (0, both (0.25));
            const double left = leftOf (x);
            ASSERT_EQ (left, rightOf (x));
            if (contacts.dropoutRunning())
            {
                beforeFirstDropout = false;
                ++dropoutRun;
                continue;
            }
            if (dropoutRun > 0)
            {
                // The dropout's last sample (frozen or faded) leaves silence behind it.
                dropoutLengths.push_back (dropoutRun);
                ++dropoutsSeen;
                dropoutRun = 0;
                sinceDropout = 0;
                continue;
            }
            if (sinceDropout == 0)
            {
                // The first sample after it fades in from silence by 2 %.
                fadeIns += left == 0.25 * 0.02 || left == 1.0 * 0.02 || left == 0.75 * 0.02 || left == 0.0;
                sinceDropout = -1;
            }
            if (! beforeFirstDropout)
                continue;
            if (left != 0.25)
            {
                ASSERT_TRUE (left == 1.0 || left == 0.75 || left == 0.0) << left;
                ++glitchRun;
            }
            else if (glitchRun > 0)
            {
                ++glitchLengths[glitchRun];
                ++glitchesSeen;
                glitchRun = 0;
            }
        }
        // Every glitch and dropout that started is counted, the hidden ones too.
        EXPECT_GE (meters.glitchCount, dropoutsSeen + glitchesSeen) << "seed " << seed;
    }
    ASSERT_GT (glitchLengths.size(), 4u);
    EXPECT_GE (glitchLengths.begin()->first, 1);
    EXPECT_LE (glitchLengths.rbegin()->first, 7);
    ASSERT_GT (dropoutLengths.size(), 5u);
    for (int length : dropoutLengths)
    {
        EXPECT_GE (length, 480);
        EXPECT_LT (length, 3840);
    }
    EXPECT_EQ (fadeIns, static_cast<int> (dropoutLengths.size()));
}
