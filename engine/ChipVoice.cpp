#include "engine/CrusherEngine.h"

#include "engine/Formulas.h"
#include "engine/MathConstants.h"
#include "engine/StageConstants.h"

#include <cmath>

using namespace stage;

void CrusherEngine::updateChipValues()
{
    chipAmount = targetValues[param::chipOn] >= 0.5 ? currentValues[param::chip] : 0.0;
    chipDryGain = 1.0 - 0.55 * chipAmount;
    dutyIndex = tableIndex (targetValues[param::duty], 3, 2);
    octaveIndex = tableIndex (targetValues[param::chipOct], 3, 0);
    chipToneCoefficient = 1.0 - std::exp (-2.0 * pi * 800.0 * std::pow (15.0, currentValues[param::chipTone]) / sampleRate);
    chipGateThreshold = std::pow (10.0, chipGateDb (currentValues[param::chipGate]) / 20.0);

    // A zero-mean pulse; the octave dividers give a square.
    const double duty = octaveIndex != 0 ? 0.5 : dutyFractions[dutyIndex];
    chipPulseHigh = 2.0 * (1.0 - duty);
    chipPulseLow = -2.0 * duty;
    chipMeterScale = 0.5 * (chipAmount * chipAmount);
}

Pair CrusherEngine::runChipVoice (Pair x)
{
    const Pair magnitude = absolute (x);
    Pair e = loadPair (chip.envelope);
    const Pair envelopeK = choose (greater (magnitude, e), paired.chipEnvAttack.pair(), paired.chipEnvRelease.pair());
    e = (e - magnitude) * envelopeK + magnitude;
    storePair (chip.envelope, e);

    const Pair hysteresis = chipHysteresisScale.pair() * e + chipHysteresisFloor.pair();
    const Pair centre = paired.chipCentre.pair() * e;
    const int above = laneBits (greater (x, centre + hysteresis));
    const int below = laneBits (less (x, centre - hysteresis));

    double pulse[2];
    for (int ch = 0; ch < 2; ++ch)
    {
        ChannelState& c = channels[ch];
        if (c.comparatorHigh == 0 && (above >> ch & 1) != 0)
        {
            c.comparatorHigh = 1;
            c.divideBy2 ^= 1;
            if (c.divideBy2 != 0)
                c.divideBy4 ^= 1;
        }
        else if (c.comparatorHigh != 0 && (below >> ch & 1) != 0)
        {
            c.comparatorHigh = 0;
        }
        const int32_t bit = octaveIndex == 1 ? c.divideBy2 : octaveIndex == 2 ? c.divideBy4
                                                                              : c.comparatorHigh;
        pulse[ch] = bit != 0 ? chipPulseHigh : chipPulseLow;
    }

    const Pair gate = choose (greater (e, paired.chipGateThreshold.pair()), onePair.pair(), both (0.0));
    Pair gateLevel = loadPair (chip.gateLevel);
    const Pair gateK = choose (greater (gate, gateLevel), paired.chipGateAttack.pair(), paired.chipGateRelease.pair());
    gateLevel = (gateLevel - gate) * gateK + gate;
    storePair (chip.gateLevel, gateLevel);

    const Pair v = pairOf (pulse[0], pulse[1]) * e * gateLevel;
    Pair tone1 = loadPair (chip.toneStage1);
    Pair tone2 = loadPair (chip.toneStage2);
    tone1 = tone1 + (v - tone1) * paired.chipTone.pair();
    tone2 = tone2 + (tone1 - tone2) * paired.chipTone.pair();
    storePair (chip.toneStage1, tone1);
    storePair (chip.toneStage2, tone2);

    const double voiceL = leftOf (tone2);
    const double voiceR = rightOf (tone2);
    accumulator.chipSumSq += chipMeterScale * (voiceL * voiceL + voiceR * voiceR);
    return paired.chipWet.pair() * tone2 + paired.chipDry.pair() * x;
}
