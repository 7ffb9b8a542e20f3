#include "EngineFixture.h"

#include "engine/NoiseRegister.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>

using namespace enginetest;

namespace
{
std::vector<float> whiteNoise (int samples, double amplitude, unsigned seed = 7)
{
    std::mt19937 gen (seed);
    std::uniform_real_distribution<double> dist (-1.0, 1.0);
    std::vector<float> s (static_cast<size_t> (samples));
    for (auto& x : s)
        x = static_cast<float> (amplitude * dist (gen));
    return s;
}

// Sample index of a hit at 120 BPM and 48 kHz, starting from beat 0.
long sampleOf (const HitEvent& hit)
{
    return std::lround (hit.beat * 24000.0);
}
}

TEST (DrumDetector, SilenceNeverFiresAndASustainedToneFiresOnce)
{
    auto e = makeEngine();
    runMono (*e, constant (0.0f, 48000));
    EXPECT_EQ (e->publishedMeters.hitCount, 0);

    auto toned = makeEngine();
    auto input = constant (0.0f, 4800);
    const auto tone = sine (60.0, 0.5, 48000);
    input.insert (input.end(), tone.begin(), tone.end());
    runMono (*toned, input);
    const MeterSnapshot& m = toned->publishedMeters;
    int kicks = 0;
    for (int i = 0; i < m.hitCount; ++i)
        if (m.hits[i].band == 0)
        {
            ++kicks;
            EXPECT_GE (sampleOf (m.hits[i]), 4800);
            EXPECT_GT (m.hits[i].velocity, 0.0f);
            EXPECT_LE (m.hits[i].velocity, 1.0f);
        }
    EXPECT_EQ (kicks, 1);
}

TEST (DrumDetector, EachBandWaitsOutItsHold)
{
    // Noise growing fast enough that every band would fire again at once
    // after its hold runs out.
    auto e = makeEngine();
    std::vector<float> input (24000);
    std::mt19937 gen (3);
    std::uniform_real_distribution<double> dist (-1.0, 1.0);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<float> (1e-6 * std::exp (static_cast<double> (i) / 240.0) * dist (gen));
    runMono (*e, input);

    const MeterSnapshot& m = e->publishedMeters;
    std::map<int, std::vector<long>> firedAt;
    for (int i = 0; i < m.hitCount; ++i)
        firedAt[m.hits[i].band].push_back (sampleOf (m.hits[i]));
    const long hold[3] = { 4321, 4321, 2881 };
    for (int band = 0; band < 3; ++band)
    {
        const auto& at = firedAt[band];
        ASSERT_GE (at.size(), 2u) << "band " << band;
        for (size_t i = 1; i < at.size(); ++i)
            EXPECT_GE (at[i] - at[i - 1], hold[band]) << "band " << band;
    }
    // Hits are listed in order of detection.
    for (int i = 1; i < m.hitCount; ++i)
        EXPECT_GE (m.hits[i].beat, m.hits[i - 1].beat);
}

TEST (DrumDetector, AFullHitListDropsTheHitButTheBandStillHolds)
{
    auto e = makeEngine();
    e->accumulator.hitCount = maxHitsPerPeriod;
    for (auto& hit : e->accumulator.hits)
        hit.band = 9;
    runMono (*e, whiteNoise (600, 0.9));
    const MeterSnapshot& m = e->publishedMeters; // 64 hits publish even before 1024 samples
    EXPECT_TRUE (e->metersFresh);
    EXPECT_EQ (m.hitCount, maxHitsPerPeriod);
    for (const auto& hit : m.hits)
        EXPECT_EQ (hit.band, 9);
    EXPECT_GT (e->detectorBands[2].holdSamples, 0);
}

TEST (DrumDetector, HitsOfOneSampleAreListedKickSnareHat)
{
    auto e = makeEngine();
    for (auto& band : e->detectorBands)
    {
        band.envelope[0] = 1.0; // a fresh onset in every band at once (fast, slow)
        band.envelope[1] = 0.0;
    }
    float x = 0.0f, out;
    e->process (&x, &x, &out, &out, 1, 4.0, 120.0, true);
    ASSERT_EQ (e->accumulator.hitCount, 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (e->accumulator.hits[i].band, i);
        EXPECT_EQ (e->accumulator.hits[i].beat, 4.0);
        EXPECT_EQ (e->accumulator.hits[i].velocity, 1.0f);
    }
    EXPECT_EQ (e->detectorBands[0].holdSamples, 4320);
    EXPECT_EQ (e->detectorBands[2].holdSamples, 2880);
}

TEST (NoiseRegister, PeriodsAndFirstTick)
{
    const struct
    {
        bool shortMode;
        int period;
    } cases[] = { { false, 32767 }, { true, 93 } };
    for (const auto& c : cases)
    {
        int32_t reg = 1;
        EXPECT_EQ (tickNoiseRegister (reg, c.shortMode), -1.0);
        int ticks = 1;
        while (reg != 1 && ticks < 40000)
        {
            tickNoiseRegister (reg, c.shortMode);
            ++ticks;
        }
        EXPECT_EQ (ticks, c.period) << (c.shortMode ? "short" : "long");
    }
}

TEST (NoiseRegister, ManyTicksAtOnceEqualSingleTicks)
{
    // Including states the owner could write: all ones, bits above the 15, negative.
    for (int32_t start : { 1, 0x7fff, 0x1234, 0x4000, 0x2aaa, (1 << 20) | 3, -5 })
        for (bool shortMode : { false, true })
            for (int ticks = 0; ticks <= 64; ++ticks)
            {
                int32_t single = start;
                for (int t = 0; t < ticks; ++t)
                    tickNoiseRegister (single, shortMode);
                int32_t batched = start;
                advanceNoiseRegister (batched, shortMode, ticks);
                ASSERT_EQ (batched, single) << start << (shortMode ? " short, " : " long, ") << ticks << " ticks";
            }
}

TEST (ConsoleNoise, SwitchedOffItIsSilentAndItsFollowersRest)
{
    for (bool switchOff : { true, false })
    {
        auto e = makeEngine();
        allStagesOff (*e);
        if (switchOff)
        {
            e->targetValues[param::noise] = 1.0;
        }
        else
        {
            setParam (*e, param::noiseOn, 1);
            e->targetValues[param::noise] = 0.0;
        }
        e->updateParameters (true);
        const auto input = whiteNoise (4800, 0.5);
        const Stereo out = runMono (*e, input);
        EXPECT_EQ (out.left, input);
        EXPECT_EQ (e->fullBandEnvelope, 0.0);
        EXPECT_EQ (e->noiseKeyEnvelope, 0.0);
        EXPECT_EQ (e->noiseRegister, 1);
        EXPECT_EQ (e->publishedMeters.noiseRms, 0.0);
    }
}

TEST (ConsoleNoise, PitchSelectsTheDivider)
{
    auto e = makeEngine();
    EXPECT_EQ (e->noiseClockStep, 1789773.0 / 64.0 / 48000.0); // default 0.7: step 11
    e->targetValues[param::nPitch] = 0.7f;                     // as the host sends it
    e->updateParameters (true);
    EXPECT_EQ (e->noiseClockStep, 1789773.0 / 64.0 / 48000.0);
    e->targetValues[param::nPitch] = 0.5;
    e->updateParameters (true);
    EXPECT_EQ (e->noiseClockStep, 1789773.0 / 160.0 / 48000.0);
    e->targetValues[param::nPitch] = 1.0;
    e->updateParameters (true);
    EXPECT_EQ (e->noiseClockStep, 1789773.0 / 4.0 / 48000.0);
}

TEST (ConsoleNoise, KeyModes)
{
    auto noiseOnly = [] (int key, double decay) {
        auto e = makeEngine();
        allStagesOff (*e);
        setParam (*e, param::noiseOn, 1);
        setParam (*e, param::nKey, key);
        e->targetValues[param::noise] = 1.0;
        e->targetValues[param::nDecay] = decay;
        e->updateParameters (true);
        return e;
    };
    // Free follows the whole input and ignores the decay.
    auto a = noiseOnly (3, 0.0);
    auto b = noiseOnly (3, 1.0);
    const auto kick = sine (80.0, 0.5, 9600);
    EXPECT_EQ (runMono (*a, kick).left, runMono (*b, kick).left);
    EXPECT_GT (a->publishedMeters.noiseRms, 0.1);

    // Keyed to the hats, an input without content above 6.5 kHz leaves the noise nearly silent.
    auto hats = noiseOnly (0, 0.35);
    runMono (*hats, kick);
    EXPECT_LT (hats->publishedMeters.noiseRms, 0.01);
    auto hatsOnNoise = noiseOnly (0, 0.35);
    runMono (*hatsOnNoise, whiteNoise (9600, 0.5));
    EXPECT_GT (hatsOnNoise->publishedMeters.noiseRms, 0.1);
}

TEST (ConsoleNoise, EachKeyModeKeepsItsOwnFilterState)
{
    // Segments of one input, each with the noise on in a key mode or off.
    struct Segment
    {
        bool noiseOn;
        int key;
    };
    const int length = 2048; // a whole number of update periods
    const auto input = whiteNoise (3 * length, 0.5, 11);
    auto render = [&] (std::initializer_list<Segment> segments) {
        auto e = makeEngine();
        allStagesOff (*e);
        e->targetValues[param::noise] = 1.0;
        int start = 0;
        for (const Segment& s : segments)
        {
            setParam (*e, param::noiseOn, s.noiseOn ? 1 : 0);
            setParam (*e, param::nKey, s.key);
            runMono (*e, std::vector<float> (input.begin() + start, input.begin() + start + length));
            start += length;
        }
        return e;
    };
    // A key mode's two sections, wherever the engine keeps them.
    auto keyState = [] (const CrusherEngine& e, int mode) {
        std::vector<double> z;
        for (int k = 0; k < 2; ++k)
        {
            if (e.keyModeInPair == mode)
                z.insert (z.end(), { e.hatKeyFilters[k].z1[1], e.hatKeyFilters[k].z2[1] });
            else
                z.insert (z.end(), { e.noiseKeyFilters[mode][k].z1, e.noiseKeyFilters[mode][k].z2 });
        }
        return z;
    };

    // The hats filters pause while the snare key runs, as they do with the noise off...
    const auto hatsSnareHats = render ({ { true, 0 }, { true, 1 }, { true, 0 } });
    const auto hatsOffHats = render ({ { true, 0 }, { false, 0 }, { true, 0 } });
    EXPECT_EQ (keyState (*hatsSnareHats, 0), keyState (*hatsOffHats, 0));
    EXPECT_NE (keyState (*hatsSnareHats, 0), std::vector<double> (4, 0.0));
    // ...and the snare filters keep what the middle segment left them.
    const auto offSnare = render ({ { false, 0 }, { true, 1 } });
    EXPECT_EQ (keyState (*hatsSnareHats, 1), keyState (*offSnare, 1));
    EXPECT_NE (keyState (*offSnare, 1), std::vector<double> (4, 0.0));
    // Free mode runs no key filter.
    const auto hatsFree = render ({ { true, 0 }, { true, 3 } });
    const auto hatsOnly = render ({ { true, 0 } });
    EXPECT_EQ (keyState (*hatsFree, 0), keyState (*hatsOnly, 0));
}
