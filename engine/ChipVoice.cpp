#include "engine/ChipVoice.h"

#include "engine/Formulas.h"
#include "engine/MathConstants.h"

#include <cmath>

namespace
{
// By duty: the comparator's centre as a share of the envelope, and the share of the period the pulse is high.
constexpr double dutyThresholds[3] = { 0.72, 0.42, 0.0 };
constexpr double dutyFractions[3] = { 0.125, 0.25, 0.5 };

Twin onePair { { 1.0, 1.0 } };
Twin hysteresisScale { { 0.03, 0.03 } };
Twin hysteresisFloor { { 1e-5, 1e-5 } };
}

void ChipVoice::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    envelopeAttack.set (std::exp (-1.0 / (0.0005 * sampleRate)));
    envelopeRelease.set (std::exp (-1.0 / (0.05 * sampleRate)));
    gateAttack.set (std::exp (-1.0 / (0.001 * sampleRate)));
    gateRelease.set (std::exp (-1.0 / (0.03 * sampleRate)));
}

void ChipVoice::reset()
{
    for (int ch = 0; ch < 2; ++ch)
    {
        envelope[ch] = gateLevel[ch] = toneStage1[ch] = toneStage2[ch] = 0.0;
        comparatorHigh[ch] = divideBy2[ch] = divideBy4[ch] = 0;
    }
}

void ChipVoice::update (const ChipSettings& s)
{
    amount = s.on ? s.amount : 0.0;
    dutyIndex = s.duty;
    octaveIndex = s.octave;
    tone.set (1.0 - std::exp (-2.0 * pi * 800.0 * std::pow (15.0, s.tone) / sampleRate));
    gateThreshold.set (std::pow (10.0, chipGateDb (s.gate) / 20.0));
    centre.set (dutyThresholds[dutyIndex]);
    wet.set (0.9 * amount);
    dry.set (1.0 - 0.55 * amount);

    // A zero-mean pulse; the octave dividers give a square.
    const double duty = octaveIndex != 0 ? 0.5 : dutyFractions[dutyIndex];
    pulseHigh = 2.0 * (1.0 - duty);
    pulseLow = -2.0 * duty;
    meterScale = 0.5 * (amount * amount);
}

Pair ChipVoice::process (Pair x, MeterAccumulator& meters)
{
    const Pair magnitude = absolute (x);
    Pair e = loadPair (envelope);
    const Pair envelopeK = choose (greater (magnitude, e), envelopeAttack.pair(), envelopeRelease.pair());
    e = (e - magnitude) * envelopeK + magnitude;
    storePair (envelope, e);

    const Pair hysteresis = hysteresisScale.pair() * e + hysteresisFloor.pair();
    const Pair c = centre.pair() * e;
    const int above = laneBits (greater (x, c + hysteresis));
    const int below = laneBits (less (x, c - hysteresis));

    double pulse[2];
    for (int ch = 0; ch < 2; ++ch)
    {
        if (comparatorHigh[ch] == 0 && (above >> ch & 1) != 0)
        {
            comparatorHigh[ch] = 1;
            divideBy2[ch] ^= 1;
            if (divideBy2[ch] != 0)
                divideBy4[ch] ^= 1;
        }
        else if (comparatorHigh[ch] != 0 && (below >> ch & 1) != 0)
        {
            comparatorHigh[ch] = 0;
        }
        const int32_t bit = octaveIndex == 1 ? divideBy2[ch] : octaveIndex == 2 ? divideBy4[ch]
                                                                                : comparatorHigh[ch];
        pulse[ch] = bit != 0 ? pulseHigh : pulseLow;
    }

    const Pair gate = choose (greater (e, gateThreshold.pair()), onePair.pair(), both (0.0));
    Pair level = loadPair (gateLevel);
    const Pair gateK = choose (greater (gate, level), gateAttack.pair(), gateRelease.pair());
    level = (level - gate) * gateK + gate;
    storePair (gateLevel, level);

    const Pair v = pairOf (pulse[0], pulse[1]) * e * level;
    Pair tone1 = loadPair (toneStage1);
    Pair tone2 = loadPair (toneStage2);
    tone1 = tone1 + (v - tone1) * tone.pair();
    tone2 = tone2 + (tone1 - tone2) * tone.pair();
    storePair (toneStage1, tone1);
    storePair (toneStage2, tone2);

    const double voiceL = leftOf (tone2);
    const double voiceR = rightOf (tone2);
    meters.chipSumSq += meterScale * (voiceL * voiceL + voiceR * voiceR);
    return wet.pair() * tone2 + dry.pair() * x;
}
