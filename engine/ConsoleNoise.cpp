#include "engine/CrusherEngine.h"

#include "engine/Follower.h"

#include "engine/Formulas.h"
#include "engine/NoiseRegister.h"
#include "engine/StageConstants.h"

#include <algorithm>
#include <cmath>

using namespace stage;

void CrusherEngine::prepareNoise()
{
    designHighpass (noiseKeyFilters[0][0], 6500.0, 0.7);
    designHighpass (noiseKeyFilters[0][1], 6500.0, 0.7);
    designHighpass (noiseKeyFilters[1][0], 180.0, 0.7);
    designLowpass (noiseKeyFilters[1][1], 2800.0, 0.7);
    for (auto& f : noiseKeyFilters[2])
    {
        f.b0 = 1.0;
        f.b1 = f.b2 = f.a1 = f.a2 = 0.0;
    }
    for (int k = 0; k < 2; ++k)
        hatKeyFilters[k].setCoefficients (1, noiseKeyFilters[keyModeInPair][k]);

    noiseKeyAttack = std::exp (-1.0 / (0.001 * sampleRate));
    fullBandAttack = std::exp (-1.0 / (0.005 * sampleRate));
    fullBandRelease = std::exp (-1.0 / (0.35 * sampleRate));
}

void CrusherEngine::updateNoiseValues()
{
    noiseLevel = targetValues[param::noiseOn] >= 0.5 ? std::pow (currentValues[param::noise], 1.5) : 0.0;
    noiseShortMode = targetValues[param::nMode] >= 0.5;
    noiseKeyMode = tableIndex (targetValues[param::nKey], 4, 0);
    if (noiseKeyMode != freeKeyMode && noiseKeyMode != keyModeInPair)
        pairKeyFilters (noiseKeyMode);
    noiseKeyDecay = std::exp (-1.0 / (noiseDecayMs (currentValues[param::nDecay]) * 0.001 * sampleRate));
    noiseClockStep = noiseClockHz (currentValues[param::nPitch]) / sampleRate;
}

// Parks the paired key filters' state and brings in those of another mode.
void CrusherEngine::pairKeyFilters (int32_t mode)
{
    for (int k = 0; k < 2; ++k)
    {
        hatKeyFilters[k].parkLane (1, noiseKeyFilters[keyModeInPair][k]);
        hatKeyFilters[k].loadLane (1, noiseKeyFilters[mode][k]);
    }
    keyModeInPair = mode;
}

double CrusherEngine::nextNoiseSample (double mono)
{
    if (noiseLevel <= 1e-5)
        return 0.0;

    if (noiseKeyMode != freeKeyMode)
    {
        // Filtered alongside the hat's band this sample.
        const double x = std::fabs (keyFilterOutput) * noiseKeyGains[noiseKeyMode];
        followEnvelope (noiseKeyEnvelope, x, noiseKeyAttack, noiseKeyDecay);
    }
    followEnvelope (fullBandEnvelope, std::fabs (mono), fullBandAttack, fullBandRelease);

    const double env = std::min (noiseKeyMode == freeKeyMode ? 1.1 * fullBandEnvelope : noiseKeyEnvelope, 1.0);

    noiseClockPhase += noiseClockStep;
    if (noiseClockPhase >= 1.0)
    {
        // Up to the cap, one tick per whole unit of phase. Taking a whole
        // number off a phase at least that large is exact, so one
        // subtraction leaves what as many subtractions of 1 would.
        int ticks = 1;
        if (noiseClockPhase < 2.0)
        {
            noiseClockPhase -= 1.0;
        }
        else
        {
            ticks = noiseClockPhase < maxNoiseTicksPerSample + 1.0 ? static_cast<int> (noiseClockPhase)
                                                                   : maxNoiseTicksPerSample;
            noiseClockPhase -= ticks;
            if (noiseClockPhase >= 1.0)
                noiseClockPhase = 0.0;
        }
        advanceNoiseRegister (noiseRegister, noiseShortMode, ticks);
        noiseBit = (noiseRegister & 1) != 0 ? 1.0 : -1.0;
    }

    const double n = env * noiseBit * noiseLevel;
    accumulator.noiseSumSq += n * n;
    return n;
}
