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

void ConsoleNoise::process (const double* mono, double* noise, double* inputLevels, int count)
{
    if (level <= 1e-5)
    {
        for (int i = 0; i < count; ++i)
        {
            noise[i] = 0.0;
            inputLevels[i] = fullBandEnvelope;
        }
        return;
    }

    // Filters, followers, clock and register as locals for the run.
    const bool keyed = keyMode != freeKeyMode;
    const int key = keyed ? keyMode : 0;
    Biquad key0 = keyFilters[key][0];
    Biquad key1 = keyFilters[key][1];
    const double keyGain = keyGains[key];
    double keyLevel = keyEnvelope;
    double inputLevel = fullBandEnvelope;
    double phase = clockPhase;
    int32_t reg = shiftRegister;
    double value = bit;

    for (int i = 0; i < count; ++i)
    {
        if (keyed)
        {
            const double x = std::fabs (stepBiquad (key1, stepBiquad (key0, mono[i]))) * keyGain;
            followEnvelope (keyLevel, x, keyAttack, keyDecay);
        }
        followEnvelope (inputLevel, std::fabs (mono[i]), fullBandAttack, fullBandRelease);
        const double env = std::min (keyed ? keyLevel : 1.1 * inputLevel, 1.0);

        phase += clockStep;
        if (phase >= 1.0)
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
        noise[i] = env * value * level;
        inputLevels[i] = inputLevel;
    }

    if (keyed)
    {
        keyFilters[key][0] = key0;
        keyFilters[key][1] = key1;
    }
    keyEnvelope = keyLevel;
    fullBandEnvelope = inputLevel;
    clockPhase = phase;
    shiftRegister = reg;
    bit = value;
}
