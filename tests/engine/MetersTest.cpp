/*
 * Checks the meter snapshot the engine publishes: when it appears, and what its levels, mean bit
 * depth and rate, clip flag, drive activity and hit beats read. Meters gather over periods of 1024
 * samples and are published only at the end of a process call once a period has filled.
 * metersFresh reports a new publication, and clearMetersFresh resets it between calls. Each test
 * starts from makeEngine, feeds constant or sine input and reads publishedMeters.
 */
#include "EngineFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace enginetest;

TEST (Meters, PublishOnlyAtTheEndOfACallOnce1024SamplesAreIn)
{
    const struct
    {
        const char* name;
        std::vector<int> calls;
        std::vector<bool> fresh;
    } cases[] = {
        { "one call of 4096", { 4096 }, { true } },
        { "calls of 256", { 256, 256, 256, 256, 256 }, { false, false, false, true, false } },
        { "30 then 1000", { 30, 1000 }, { false, true } },
        { "1023 then 1", { 1023, 1 }, { false, true } },
    };
    for (const auto& c : cases)
    {
        auto e = makeEngine();
        for (size_t k = 0; k < c.calls.size(); ++k)
        {
            runMono (*e, constant (0.5f, c.calls[k]));
            EXPECT_EQ (e->metersFresh(), c.fresh[k]) << c.name << ", call " << k;
            // Clearing after each call makes the next check reflect that call alone.
            e->clearMetersFresh();
        }
    }

    // RMS over the whole period, however long the call.
    auto e = makeEngine();
    allStagesOff (*e);
    run (*e, constant (0.5f, 4096), constant (-0.25f, 4096), 3.0, 120.0);
    const MeterSnapshot& m = e->publishedMeters();
    // Levels cover all 4096 samples, and the right channel's −0.25 reads as RMS 0.25.
    EXPECT_EQ (m.inRmsL, 0.5);
    EXPECT_EQ (m.inRmsR, 0.25);
    EXPECT_EQ (m.outRmsL, 0.5);
    EXPECT_EQ (m.inPeak, 0.5);
    // The published beat is the one at the end of the call: 3 + 4096 × 2 / 48000 ≈ 3.1707.
    EXPECT_EQ (m.beat, 3.0 + 4096 * (120.0 / 60.0 / 48000.0));
}

TEST (Meters, MeanBitsAndRate)
{
    auto e = makeEngine();
    runMono (*e, constant (0.0f, 2048));
    // The mean matches effectiveBits at the defaults, 5.75.
    EXPECT_EQ (e->publishedMeters().bits, 5.75);
    // A mean of equal terms may differ from the term in its last bits.
    EXPECT_DOUBLE_EQ (e->publishedMeters().rate, 9956.04196680278);

    auto off = makeEngine (44100.0);
    setParam (*off, param::crushOn, 0);
    off->reset();
    runMono (*off, constant (0.0f, 2048));
    // With crush off the meters read 16 bits and the host rate itself.
    EXPECT_EQ (off->publishedMeters().bits, 16.0);
    EXPECT_EQ (off->publishedMeters().rate, 44100.0);
}

TEST (Meters, SilenceReadsExactlyZeroUnlessTheDeltaModulatorIdles)
{
    auto e = makeEngine();
    setParam (*e, param::crushOn, 0);
    e->reset();
    runMono (*e, constant (0.0f, 1024));
    const MeterSnapshot& m = e->publishedMeters();
    for (double level : { m.inRmsL, m.inRmsR, m.outRmsL, m.outRmsR, m.inPeak, m.outPeak, m.chipRms, m.noiseRms,
                          m.echoRms, m.drive })
        EXPECT_EQ (level, 0.0);
    EXPECT_FALSE (m.outClip);
    EXPECT_EQ (m.hitCount, 0);

    auto home = makeEngine(); // HOME 8 is the default console
    runMono (*home, constant (0.0f, 1024));
    // The default console, with crush on, gives non-zero output even from silence.
    EXPECT_GT (home->publishedMeters().outRmsL, 0.0);
}

TEST (Meters, ClipFlagNeedsAMixedValueAboveAbout1_1664)
{
    const struct
    {
        float in;
        bool clip;
    } cases[] = { { 1.0f, false }, { 1.16f, false }, { 1.17f, true }, { -1.2f, true } };
    for (const auto& c : cases)
    {
        auto e = makeEngine();
        allStagesOff (*e);
        // With mix at 0 and every stage off, only the input level decides the flag; −1.2 shows the
        // threshold applies to magnitude.
        e->setTarget (param::mix, 0.0);
        e->updateParameters (true);
        runMono (*e, constant (c.in, 1024));
        EXPECT_EQ (e->publishedMeters().outClip, c.clip) << c.in;
        if (c.in == 1.0f)
        {
            // An input of 1.0 peaks near 0.9523 at the output, so the final soft clip reduces it
            // without setting the flag.
            EXPECT_NEAR (e->publishedMeters().outPeak, 0.9523, 1e-4);
        }
    }
}

TEST (Meters, DriveActivityAndHitBeats)
{
    auto e = makeEngine();
    e->setTarget (param::drive, 1.0);
    e->updateParameters (true);
    // Full drive on a 0.9 sine pins the activity meter at 1, while a 0.001 sine reads 0.
    runMono (*e, sine (100.0, 0.9, 4800));
    EXPECT_EQ (e->publishedMeters().drive, 1.0);

    auto quiet = makeEngine();
    runMono (*quiet, sine (100.0, 0.001, 4800));
    EXPECT_EQ (quiet->publishedMeters().drive, 0.0);

    // A hit carries the beat of the sample that fired.
    auto hits = makeEngine();
    auto input = constant (0.0f, 1000);
    const auto tone = sine (60.0, 0.8, 3000);
    input.insert (input.end(), tone.begin(), tone.end());
    run (*hits, input, input, 10.0, 90.0);
    const MeterSnapshot& m = hits->publishedMeters();
    ASSERT_GT (m.hitCount, 0);
    const double beatsPerSample = 90.0 / 60.0 / 48000.0;
    // Worked: the hit's beat minus 10, divided by 1.5 / 48000 beats per sample, must be a whole
    // sample index at or after 1000, where the tone begins.
    const double index = (m.hits[0].beat - 10.0) / beatsPerSample;
    EXPECT_NEAR (index, std::round (index), 1e-6);
    EXPECT_GE (index, 1000.0);
}
