#include "engine/ConsoleNoise.h"

#include "engine/Follower.h"
#include "engine/Formulas.h"
#include "engine/NoiseRegister.h"
#include "engine/StereoPair.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double keyGains[3] = { 9.0, 3.0, 1.4 }; // Hats, Snare, All
constexpr int freeKeyMode = 3;
constexpr int maxTicksPerSample = 64;
}

void ConsoleNoise::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    designHighpassAt (keyFilters[0][0], sampleRate, 6500.0, 0.7);
    designHighpassAt (keyFilters[0][1], sampleRate, 6500.0, 0.7);
    designHighpassAt (keyFilters[1][0], sampleRate, 180.0, 0.7);
    designLowpassAt (keyFilters[1][1], sampleRate, 2800.0, 0.7);
    for (auto& f : keyFilters[2])
    {
        f.b0 = 1.0;
        f.b1 = f.b2 = f.a1 = f.a2 = 0.0;
    }
    keyAttack = std::exp (-1.0 / (0.001 * sampleRate));
    fullBandAttack = std::exp (-1.0 / (0.005 * sampleRate));
    fullBandRelease = std::exp (-1.0 / (0.35 * sampleRate));
}

void ConsoleNoise::reset()
{
    for (auto& key : keyFilters)
        for (auto& f : key)
            clearBiquad (f);
    keyEnvelope = 0.0;
    fullBandEnvelope = 0.0;
    shiftRegister = 1;
    clockPhase = 0.0;
    bit = 1.0;
}

void ConsoleNoise::update (const NoiseSettings& s)
{
    level = s.on ? std::pow (s.amount, 1.5) : 0.0;
    shortMode = s.shortMode;
    keyMode = s.keyMode;
    keyDecay = std::exp (-1.0 / (noiseDecayMs (s.decay) * 0.001 * sampleRate));
    clockStep = noiseClockHz (s.pitch) / sampleRate;
}

void ConsoleNoise::process (const double* mono, const Pair* dry, Pair* wet, double* inputLevels, int count,
                            MeterAccumulator& meters)
{
    if (level <= 1e-5)
    {
        for (int i = 0; i < count; ++i)
        {
            wet[i] = dry[i] + both (0.0);
            inputLevels[i] = fullBandEnvelope;
        }
        return;
    }

    const bool keyed = keyMode != freeKeyMode;
    Biquad& first = keyFilters[keyed ? keyMode : 0][0];
    Biquad& second = keyFilters[keyed ? keyMode : 0][1];
    const double keyGain = keyed ? keyGains[keyMode] : 0.0;
    // The key's two sections as the two lanes of one pair: the second runs
    // a sample behind the first, so each step serves both. Each lane does
    // the same arithmetic as stepBiquad.
    const Pair b0 = pairOf (first.b0, second.b0);
    const Pair b1 = pairOf (first.b1, second.b1);
    const Pair b2 = pairOf (first.b2, second.b2);
    const Pair a1 = pairOf (first.a1, second.a1);
    const Pair a2 = pairOf (first.a2, second.a2);
    double firstOut = keyed ? stepBiquad (first, mono[0]) : 0.0;
    Pair z1 = pairOf (first.z1, second.z1);
    Pair z2 = pairOf (first.z2, second.z2);

    // Followers, clock and register as locals for the run.
    double keyLevel = keyEnvelope;
    double inputLevel = fullBandEnvelope;
    double phase = clockPhase;
    int32_t reg = shiftRegister;
    double value = bit;
    double energy = meters.noiseSumSq;
    // Below one tick a sample the register ticks at most once: without
    // branches then, since the ticks fall too irregularly for a predictor.
    // The noise value is always the register's bit 0 (+1 or -1).
    const bool atMostOneTick = clockStep < 1.0;
    const int tap = shortMode ? 6 : 1;

    for (int i = 0; i < count; ++i)
    {
        if (keyed)
        {
            double band;
            if (i + 1 < count)
            {
                const Pair x = pairOf (mono[i + 1], firstOut);
                const Pair y = b0 * x + z1;
                z1 = b1 * x - a1 * y + z2;
                z2 = b2 * x - a2 * y;
                firstOut = leftOf (y);
                band = rightOf (y);
            }
            else
            {
                first.z1 = leftOf (z1);
                first.z2 = leftOf (z2);
                second.z1 = rightOf (z1);
                second.z2 = rightOf (z2);
                band = stepBiquad (second, firstOut);
            }
            followEnvelope (keyLevel, std::fabs (band) * keyGain, keyAttack, keyDecay);
        }
        followEnvelope (inputLevel, std::fabs (mono[i]), fullBandAttack, fullBandRelease);
        const double env = std::min (keyed ? keyLevel : 1.1 * inputLevel, 1.0);

        phase += clockStep;
        if (atMostOneTick)
        {
            // Arithmetic rather than conditions, which the compiler would make branches.
            const int tick = phase >= 1.0 ? 1 : 0;
            phase -= static_cast<double> (tick);
            const int32_t ticked = registerAfterTick (reg, tap);
            reg = (ticked & -tick) | (reg & (tick - 1));
            value = static_cast<double> (2 * (reg & 1) - 1);
        }
        else if (phase >= 1.0)
        {
            // Up to the cap, one tick per whole unit of phase. Taking a whole
            // number off a phase at least that large is exact, so one
            // subtraction leaves what as many subtractions of 1 would.
            int ticks = 1;
            if (phase < 2.0)
            {
                phase -= 1.0;
            }
            else
            {
                ticks = phase < maxTicksPerSample + 1.0 ? static_cast<int> (phase) : maxTicksPerSample;
                phase -= ticks;
                if (phase >= 1.0)
                    phase = 0.0;
            }
            advanceNoiseRegister (reg, shortMode, ticks);
            value = (reg & 1) != 0 ? 1.0 : -1.0;
        }
        const double n = env * value * level;
        energy += n * n;
        wet[i] = dry[i] + both (n);
        inputLevels[i] = inputLevel;
    }

    keyEnvelope = keyLevel;
    fullBandEnvelope = inputLevel;
    clockPhase = phase;
    shiftRegister = reg;
    bit = value;
    meters.noiseSumSq = energy;
}
