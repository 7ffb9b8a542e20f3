/*
 * Turns each channel into a pulse voice, with both channels computed together as the two lanes of
 * a Pair. prepare sets the follower coefficients from the sample rate, and update reads that rate
 * to derive the tone, gate, duty and mix values. process loads the envelope, gate, comparator
 * masks and tone stages into locals, carries them through the run, and stores them back at the
 * end, so consecutive runs continue smoothly.
 */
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
    // One-pole coefficients for time constants of 0.5, 50, 1 and 30 ms; at 48 kHz the 0.5 ms
    // attack spans 24 samples, giving about 0.959.
    envelopeAttack.set (std::exp (-1.0 / (0.0005 * sampleRate)));
    envelopeRelease.set (std::exp (-1.0 / (0.05 * sampleRate)));
    gateAttack.set (std::exp (-1.0 / (0.001 * sampleRate)));
    gateRelease.set (std::exp (-1.0 / (0.03 * sampleRate)));
}

void ChipVoice::reset()
{
    for (int ch = 0; ch < 2; ++ch)
        envelope[ch] = gateLevel[ch] = toneStage1[ch] = toneStage2[ch] = comparatorHigh[ch] = divideBy2[ch] = divideBy4[ch] = 0.0;
}

void ChipVoice::update (const ChipSettings& s)
{
    amount = s.on ? s.amount : 0.0;
    dutyIndex = s.duty;
    octaveIndex = s.octave;
    // The cutoff is 800 Hz times 15^tone, so 800 Hz at tone 0 and 12 kHz at tone 1, turned into a
    // one-pole share.
    tone.set (1.0 - std::exp (-2.0 * pi * 800.0 * std::pow (15.0, s.tone) / sampleRate));
    gateThreshold.set (std::pow (10.0, chipGateDb (s.gate) / 20.0));
    centre.set (dutyThresholds[dutyIndex]);
    wet.set (0.9 * amount);
    dry.set (1.0 - 0.55 * amount);

    // A zero-mean pulse; the octave dividers give a square.
    const double duty = octaveIndex != 0 ? 0.5 : dutyFractions[dutyIndex];
    // These levels keep the pulse's mean at zero: at 25 % duty, high is 1.5 and low is -0.5, and
    // 0.25·1.5 + 0.75·(-0.5) = 0.
    pulseHigh.set (2.0 * (1.0 - duty));
    pulseLow.set (-2.0 * duty);
    meterScale = 0.5 * (amount * amount);
}

void ChipVoice::process (Pair* x, int count, MeterAccumulator& meters)
{
    // State and values as locals for the run.
    Pair e = loadPair (envelope);
    Pair level = loadPair (gateLevel);
    Pair tone1 = loadPair (toneStage1);
    Pair tone2 = loadPair (toneStage2);
    Pair high = loadPair (comparatorHigh);
    Pair half = loadPair (divideBy2);
    Pair quarter = loadPair (divideBy4);
    const Pair attack = envelopeAttack.pair();
    const Pair release = envelopeRelease.pair();
    const Pair opening = gateAttack.pair();
    const Pair closing = gateRelease.pair();
    const Pair threshold = gateThreshold.pair();
    const Pair centreShare = centre.pair();
    const Pair toneShare = tone.pair();
    const Pair high2 = pulseHigh.pair();
    const Pair low2 = pulseLow.pair();
    double energy = meters.chipSumSq;

    for (int i = 0; i < count; ++i)
    {
        const Pair in = x[i];
        const Pair magnitude = absolute (in);
        e = (e - magnitude) * choose (greater (magnitude, e), attack, release) + magnitude;

        // The hysteresis band is 3 % of the envelope plus a 1e-5 floor, so the band never shrinks
        // to zero when the envelope reaches silence.
        const Pair hysteresis = hysteresisScale.pair() * e + hysteresisFloor.pair();
        const Pair c = centreShare * e;
        const Pair above = greater (in, c + hysteresis);
        const Pair below = less (in, c - hysteresis);

        // Without branches: the waveform decides them, too often for a predictor.
        const Pair rising = maskAndNot (above, high);
        high = maskOr (rising, maskAndNot (high, below));
        half = maskXor (half, rising);
        // divideBy4 toggles when divideBy2 has just turned on.
        quarter = maskXor (quarter, maskAnd (rising, half));
        const Pair bit = octaveIndex == 1 ? half : octaveIndex == 2 ? quarter
                                                                    : high;
        const Pair pulse = choose (bit, high2, low2);

        // The gate's target is 0 or 1, and its level follows that target, opening over about 1 ms
        // and closing over about 30 ms.
        const Pair gate = choose (greater (e, threshold), onePair.pair(), both (0.0));
        level = (level - gate) * choose (greater (gate, level), opening, closing) + gate;

        const Pair v = pulse * e * level;
        tone1 = tone1 + (v - tone1) * toneShare;
        tone2 = tone2 + (tone1 - tone2) * toneShare;

        const double voiceL = leftOf (tone2);
        const double voiceR = rightOf (tone2);
        energy += meterScale * (voiceL * voiceL + voiceR * voiceR);
        // At amount 1 this mixes 0.9 of the voice with 0.45 of the signal.
        x[i] = wet.pair() * tone2 + dry.pair() * in;
    }

    storePair (envelope, e);
    storePair (gateLevel, level);
    storePair (toneStage1, tone1);
    storePair (toneStage2, tone2);
    storePair (comparatorHigh, high);
    storePair (divideBy2, half);
    storePair (divideBy4, quarter);
    meters.chipSumSq = energy;
}
