// The chip voice alone. At full chip the output is 0.9 of the voice plus
// 1 - 0.55 of the input, so the voice is read back from the output.
#include "EngineFixture.h"

#include "engine/ChipVoice.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace
{
const double dryShare = 1.0 - 0.55;

struct Chip
{
    ChipVoice stage;
    MeterAccumulator meters;

    Pair step (double left, double right)
    {
        Pair x = pairOf (left, right);
        stage.process (&x, 1, meters);
        return x;
    }
    // The voice of the left channel for input x on both.
    double voice (double x) { return (leftOf (step (x, x)) - dryShare * x) / 0.9; }
};

Chip chipAt (int duty = 2, int octave = 0, double gate = 0.0)
{
    Chip c;
    c.stage.prepare (48000.0);
    c.stage.reset();
    ChipSettings s;
    s.amount = 1.0;
    s.duty = duty;
    s.octave = octave;
    s.tone = 1.0;
    s.gate = gate;
    c.stage.update (s);
    return c;
}
}

TEST (ChipVoice, OffOrZeroPassesTheSignalUntouched)
{
    const struct
    {
        double chip;
        int on;
    } cases[] = { { 0.0, 1 }, { 1.0, 0 } };
    for (const auto& c : cases)
    {
        auto e = makeEngine();
        allStagesOff (*e);
        setParam (*e, param::chipOn, c.on);
        e->setTarget (param::chip, c.chip);
        e->updateParameters (true);
        const auto input = sine (220.0, 0.7, 2048);
        EXPECT_EQ (runMono (*e, input).left, input);
        EXPECT_EQ (e->publishedMeters().chipRms, 0.0);
    }
}

TEST (ChipVoice, PulseLevelsFollowTheDuty)
{
    // A steady input holds the comparator; the voice settles on the pulse
    // level times envelope and gate, and full chip keeps 0.45 of the input.
    const struct
    {
        int duty;
        double high, low;
    } cases[] = { { 0, 1.75, -0.25 }, { 1, 1.5, -0.5 }, { 2, 1.0, -1.0 } };
    for (const auto& c : cases)
    {
        Chip chip = chipAt (c.duty);
        double out = 0.0;
        for (int i = 0; i < 9600; ++i)
            out = leftOf (chip.step (0.5, 0.5));
        EXPECT_NEAR (out, 0.9 * c.high * 0.5 + dryShare * 0.5, 1e-9) << dutyLabels[c.duty];
        for (int i = 0; i < 9600; ++i)
            out = leftOf (chip.step (-0.5, -0.5));
        EXPECT_NEAR (out, 0.9 * c.low * 0.5 - dryShare * 0.5, 1e-9) << dutyLabels[c.duty];
        EXPECT_GT (chip.meters.chipSumSq, 0.0);
    }
}

TEST (ChipVoice, OctavesDivideTheSwitchingRate)
{
    // 200 Hz for half a second: 100 cycles, so about 100 rising edges of the
    // voice at octave 0, 50 one octave down and 25 two down.
    const int expected[3] = { 100, 50, 25 };
    for (int octave = 0; octave < 3; ++octave)
    {
        Chip chip = chipAt (2, octave);
        int rising = 0;
        bool high = false;
        for (float x : sine (200.0, 0.5, 24000))
        {
            const double v = chip.voice (x);
            // Well clear of zero, so the tone filter's ripple never counts.
            if (! high && v > 0.05)
                ++rising;
            if (v > 0.05)
                high = true;
            else if (v < -0.05)
                high = false;
        }
        EXPECT_NEAR (rising, expected[octave], 1) << octaveLabels[octave];
    }
}

TEST (ChipVoice, GateOpensForLoudSignalsOnly)
{
    // Gate at -12 dB: a quiet input never opens it, the voice stays silent.
    Chip quiet = chipAt (2, 0, 1.0);
    for (float x : sine (300.0, 0.1, 4800))
        ASSERT_EQ (leftOf (quiet.step (x, x)), dryShare * x);

    // A loud one opens it within about 1 ms.
    Chip loud = chipAt (2, 0, 1.0);
    double peak = 0.0;
    for (float x : sine (300.0, 0.9, 144)) // 3 ms
        peak = std::max (peak, std::fabs (loud.voice (x)));
    EXPECT_GT (peak, 0.3);
}

TEST (ChipVoice, ChannelsAreIndependent)
{
    Chip chip = chipAt();
    double leftVoice = 0.0;
    for (float x : sine (250.0, 0.6, 4800))
    {
        const Pair out = chip.step (x, 0.0);
        ASSERT_EQ (rightOf (out), 0.0);
        leftVoice = std::max (leftVoice, std::fabs (leftOf (out) - dryShare * x));
    }
    EXPECT_GT (leftVoice, 0.1);
}
