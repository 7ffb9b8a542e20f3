#include "EngineFixture.h"

#include "engine/ConsoleNoise.h"
#include "engine/DrumDetector.h"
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
    EXPECT_EQ (e->publishedMeters().hitCount, 0);

    auto toned = makeEngine();
    auto input = constant (0.0f, 4800);
    const auto tone = sine (60.0, 0.5, 48000);
    input.insert (input.end(), tone.begin(), tone.end());
    runMono (*toned, input);
    const MeterSnapshot& m = toned->publishedMeters();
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

    const MeterSnapshot& m = e->publishedMeters();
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

namespace
{
// The hits a detector at 48 kHz finds in `input`, each stamped with its sample index as beat.
struct DetectorRun
{
    DrumDetector detector;
    MeterAccumulator meters;

    DetectorRun()
    {
        detector.prepare (48000.0);
        detector.reset();
    }
    void run (const std::vector<float>& input, size_t from, size_t to)
    {
        for (size_t i = from; i < to; ++i)
        {
            const double mono = input[i];
            detector.process (&mono, 1, static_cast<int> (i), 0.0, 1.0, meters);
        }
    }
};
}

TEST (DrumDetector, AFullHitListDropsTheHitButTheBandStillHolds)
{
    // Noise bursts: every band fires again and again.
    auto input = whiteNoise (24000, 0.9);
    for (size_t i = 0; i < input.size(); ++i)
        if (i % 6000 >= 3000)
            input[i] = 0.0f;
    DetectorRun free;
    free.run (input, 0, input.size());
    ASSERT_GT (free.meters.hitCount, 3);
    const HitEvent first = free.meters.hits[0];

    // The same input with the list full until just after the first hit's
    // sample: the hits of that sample are lost, and their bands still hold,
    // so what follows is the same.
    DetectorRun full;
    full.meters.hitCount = maxHitsPerPeriod;
    const auto split = static_cast<size_t> (first.beat) + 1;
    full.run (input, 0, split);
    EXPECT_EQ (full.meters.hitCount, maxHitsPerPeriod);
    int lost = 0;
    while (lost < free.meters.hitCount && free.meters.hits[lost].beat < split)
        ++lost;
    full.meters = MeterAccumulator {};
    full.run (input, split, input.size());
    ASSERT_EQ (full.meters.hitCount, free.meters.hitCount - lost);
    for (int i = 0; i < full.meters.hitCount; ++i)
    {
        EXPECT_EQ (full.meters.hits[i].band, free.meters.hits[i + lost].band);
        EXPECT_EQ (full.meters.hits[i].beat, free.meters.hits[i + lost].beat);
    }
}

TEST (DrumDetector, HitsOfOneSampleAreListedKickSnareHat)
{
    // An impulse loud enough to be an onset in every band on its own sample.
    DetectorRun d;
    d.run ({ 1.0e9f }, 0, 1);
    ASSERT_EQ (d.meters.hitCount, 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (d.meters.hits[i].band, i);
        EXPECT_EQ (d.meters.hits[i].beat, 0.0);
        EXPECT_GT (d.meters.hits[i].velocity, 0.0f);
        EXPECT_LE (d.meters.hits[i].velocity, 1.0f);
    }
}

TEST (DrumDetector, OnlyTheMetersMissItWhenItIsOff)
{
    const auto loop = [] {
        auto input = constant (0.0f, 4800);
        const auto tone = sine (60.0, 0.8, 9600);
        input.insert (input.end(), tone.begin(), tone.end());
        return input;
    }();
    auto hits = [] (CrusherEngine& e) { return e.metersFresh() ? e.publishedMeters().hitCount : 0; };

    auto detecting = makeEngine();
    auto sparing = makeEngine();
    sparing->setHitDetection (false);
    EXPECT_EQ (runMono (*sparing, loop).left, runMono (*detecting, loop).left);
    EXPECT_EQ (hits (*sparing), 0);
    EXPECT_GT (hits (*detecting), 0);

    // Back on, it starts from silence: a tone that was already sounding is an onset again.
    const auto tone = sine (60.0, 0.8, 4800);
    auto switched = makeEngine();
    runMono (*switched, tone);
    switched->setHitDetection (false);
    runMono (*switched, tone);
    switched->setHitDetection (true);
    runMono (*switched, tone);
    auto fresh = makeEngine();
    runMono (*fresh, tone);
    EXPECT_GT (hits (*fresh), 0);
    EXPECT_EQ (hits (*switched), hits (*fresh));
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

namespace
{
ConsoleNoise noiseAt (double rate, const NoiseSettings& settings)
{
    ConsoleNoise noise;
    noise.prepare (rate);
    noise.reset();
    noise.update (settings);
    return noise;
}

// The noise for each input sample, and the input follower after the last.
std::vector<double> noiseFor (ConsoleNoise& noise, const std::vector<float>& input, double* inputLevel = nullptr)
{
    std::vector<double> out;
    for (float x : input)
    {
        const double mono = x;
        const Pair silence = both (0.0);
        Pair n = silence;
        double level = 0.0;
        MeterAccumulator meters;
        noise.process (&mono, &silence, &n, &level, 1, meters);
        out.push_back (leftOf (n));
        if (inputLevel != nullptr)
            *inputLevel = level;
    }
    return out;
}
}

TEST (ConsoleNoise, SwitchedOffItIsSilentAndEverythingInItRests)
{
    for (bool switchOff : { true, false })
    {
        NoiseSettings s;
        s.keyMode = 3; // Free: follows the whole input
        s.on = ! switchOff;
        s.amount = switchOff ? 1.0 : 0.0;
        ConsoleNoise resting = noiseAt (48000.0, s);
        const auto input = whiteNoise (4800, 0.5);
        double inputLevel = -1.0;
        for (double n : noiseFor (resting, input, &inputLevel))
            ASSERT_EQ (n, 0.0);
        EXPECT_EQ (inputLevel, 0.0);

        // Switched on, it starts as from a reset: register, clock and followers did not move.
        s.on = true;
        s.amount = 1.0;
        resting.update (s);
        ConsoleNoise fresh = noiseAt (48000.0, s);
        EXPECT_EQ (noiseFor (resting, input), noiseFor (fresh, input));
    }

    // In the engine the dry input then passes untouched.
    auto e = makeEngine();
    allStagesOff (*e);
    e->setTarget (param::noise, 1.0);
    e->updateParameters (true);
    const auto input = whiteNoise (4800, 0.5);
    EXPECT_EQ (runMono (*e, input).left, input);
    EXPECT_EQ (e->publishedMeters().noiseRms, 0.0);
}

TEST (ConsoleNoise, PitchSelectsTheDivider)
{
    // At a host rate equal to the register's clock the register ticks once a
    // sample, so the noise's signs are its sequence tick by tick.
    const struct
    {
        double pitch;
        int divider;
    } cases[] = { { 0.7, 64 }, { static_cast<double> (0.7f), 64 }, { 0.5, 160 }, { 1.0, 4 }, { 0.0, 4068 } };
    for (const auto& c : cases)
    {
        NoiseSettings s;
        s.amount = 1.0;
        s.keyMode = 3;
        s.pitch = c.pitch;
        ConsoleNoise noise = noiseAt (1789773.0 / c.divider, s);
        int32_t reg = 1;
        for (int i = 0; i < 200; ++i)
        {
            const double expected = tickNoiseRegister (reg, false);
            ASSERT_EQ (noiseFor (noise, { 0.5f })[0] > 0.0 ? 1.0 : -1.0, expected) << c.pitch << ", sample " << i;
        }
    }
}

TEST (ConsoleNoise, KeyModes)
{
    auto noiseOnly = [] (int key, double decay) {
        auto e = makeEngine();
        allStagesOff (*e);
        setParam (*e, param::noiseOn, 1);
        setParam (*e, param::nKey, key);
        e->setTarget (param::noise, 1.0);
        e->setTarget (param::nDecay, decay);
        e->updateParameters (true);
        return e;
    };
    // Free follows the whole input and ignores the decay.
    auto a = noiseOnly (3, 0.0);
    auto b = noiseOnly (3, 1.0);
    const auto kick = sine (80.0, 0.5, 9600);
    EXPECT_EQ (runMono (*a, kick).left, runMono (*b, kick).left);
    EXPECT_GT (a->publishedMeters().noiseRms, 0.1);

    // Keyed to the hats, an input without content above 6.5 kHz leaves the noise nearly silent.
    auto hats = noiseOnly (0, 0.35);
    runMono (*hats, kick);
    EXPECT_LT (hats->publishedMeters().noiseRms, 0.01);
    auto hatsOnNoise = noiseOnly (0, 0.35);
    runMono (*hatsOnNoise, whiteNoise (9600, 0.5));
    EXPECT_GT (hatsOnNoise->publishedMeters().noiseRms, 0.1);
}
