#include "EngineFixture.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace
{
std::unique_ptr<CrusherEngine> chipOnly (double chip, int duty = 2, int octave = 0)
{
    auto e = makeEngine();
    allStagesOff (*e);
    setParam (*e, param::chipOn, 1);
    setParam (*e, param::duty, duty);
    setParam (*e, param::chipOct, octave);
    e->targetValues[param::chip] = chip;
    e->targetValues[param::chipTone] = 1.0;
    e->targetValues[param::chipGate] = 0.0;
    e->updateParameters (true);
    return e;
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
        auto e = chipOnly (c.chip);
        setParam (*e, param::chipOn, c.on);
        e->updateParameters (true);
        const auto input = sine (220.0, 0.7, 2048);
        EXPECT_EQ (runMono (*e, input).left, input);
        EXPECT_EQ (e->chip.envelope[0], 0.0);
        EXPECT_EQ (e->publishedMeters.chipRms, 0.0);
    }
}

TEST (ChipVoice, FullChipKeepsPartOfTheSignalAndAddsTheVoice)
{
    auto e = chipOnly (1.0);
    EXPECT_EQ (e->chipDryGain, 1.0 - 0.55);
    for (float x : sine (180.0, 0.6, 2000))
    {
        float outL, outR;
        e->process (&x, &x, &outL, &outR, 1, 0.0, 120.0, true);
        const double expected = 0.9 * e->chip.toneStage2[0] + 0.45 * x;
        // The output stage recombines dry and wet, which may move the last bit.
        EXPECT_NEAR (outL, expected, 1e-6);
    }
    runMono (*e, sine (180.0, 0.6, 1024));
    EXPECT_GT (e->publishedMeters.chipRms, 0.01);
}

TEST (ChipVoice, OctavesDivideTheComparatorRate)
{
    // 200 Hz for half a second: 100 cycles, so about 100 comparator edges.
    auto e = chipOnly (1.0, 2, 0);
    int rising[3] = {};
    int32_t last[3] = {};
    for (float x : sine (200.0, 0.5, 24000))
    {
        float out;
        e->process (&x, &x, &out, &out, 1, 0.0, 120.0, true);
        const ChannelState& c = e->channels[0];
        const int32_t now[3] = { c.comparatorHigh, c.divideBy2, c.divideBy4 };
        for (int k = 0; k < 3; ++k)
        {
            rising[k] += now[k] != 0 && last[k] == 0;
            last[k] = now[k];
        }
    }
    EXPECT_NEAR (rising[0], 100, 1);
    EXPECT_NEAR (rising[1], 50, 1);
    EXPECT_NEAR (rising[2], 25, 1);
}

TEST (ChipVoice, GateOpensForLoudSignalsOnly)
{
    auto quiet = chipOnly (1.0);
    quiet->targetValues[param::chipGate] = 1.0; // -12 dB
    quiet->updateParameters (true);
    runMono (*quiet, sine (300.0, 0.1, 4800));
    EXPECT_EQ (quiet->chip.gateLevel[0], 0.0);

    auto loud = chipOnly (1.0);
    loud->targetValues[param::chipGate] = 1.0;
    loud->updateParameters (true);
    runMono (*loud, sine (300.0, 0.9, 144)); // 3 ms
    EXPECT_GT (loud->chip.gateLevel[0], 0.7);
}

TEST (ChipVoice, ChannelsAreIndependent)
{
    auto e = chipOnly (1.0);
    const auto left = sine (250.0, 0.6, 4800);
    const auto silence = constant (0.0f, 4800);
    const Stereo out = run (*e, left, silence);
    EXPECT_EQ (out.right, silence);
    EXPECT_EQ (e->chip.envelope[1], 0.0);
    EXPECT_EQ (e->chip.toneStage2[1], 0.0);
    EXPECT_NE (e->chip.toneStage2[0], 0.0);
}

TEST (ChipVoice, PulseLevelsFollowTheDuty)
{
    // A steady input holds the comparator; the tone filter settles on the
    // pulse level times envelope and gate.
    const struct
    {
        int duty;
        double high, low;
    } cases[] = { { 0, 1.75, -0.25 }, { 1, 1.5, -0.5 }, { 2, 1.0, -1.0 } };
    for (const auto& c : cases)
    {
        auto e = chipOnly (1.0, c.duty);
        runMono (*e, constant (0.5f, 9600));
        EXPECT_NEAR (e->chip.toneStage2[0], c.high * 0.5, 1e-9) << dutyLabels[c.duty];
        runMono (*e, constant (-0.5f, 9600));
        EXPECT_NEAR (e->chip.toneStage2[0], c.low * 0.5, 1e-9) << dutyLabels[c.duty];
    }
}
