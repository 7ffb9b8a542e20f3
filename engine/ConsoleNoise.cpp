#include "engine/ConsoleNoise.h"

#include "engine/Follower.h"
#include "engine/Formulas.h"
#include "engine/NoiseRegister.h"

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

double ConsoleNoise::process (double mono)
{
    if (level <= 1e-5)
        return 0.0;

    if (keyMode != freeKeyMode)
    {
        Biquad* key = keyFilters[keyMode];
        const double x = std::fabs (stepBiquad (key[1], stepBiquad (key[0], mono))) * keyGains[keyMode];
        followEnvelope (keyEnvelope, x, keyAttack, keyDecay);
    }
    followEnvelope (fullBandEnvelope, std::fabs (mono), fullBandAttack, fullBandRelease);

    const double env = std::min (keyMode == freeKeyMode ? 1.1 * fullBandEnvelope : keyEnvelope, 1.0);

    clockPhase += clockStep;
    if (clockPhase >= 1.0)
    {
        // Up to the cap, one tick per whole unit of phase. Taking a whole
        // number off a phase at least that large is exact, so one
        // subtraction leaves what as many subtractions of 1 would.
        int ticks = 1;
        if (clockPhase < 2.0)
        {
            clockPhase -= 1.0;
        }
        else
        {
            ticks = clockPhase < maxTicksPerSample + 1.0 ? static_cast<int> (clockPhase) : maxTicksPerSample;
            clockPhase -= ticks;
            if (clockPhase >= 1.0)
                clockPhase = 0.0;
        }
        advanceNoiseRegister (shiftRegister, shortMode, ticks);
        bit = (shiftRegister & 1) != 0 ? 1.0 : -1.0;
    }
    return env * bit * level;
}
