#include "engine/CrusherEngine.h"

#include "engine/Formulas.h"

#include <cmath>

namespace
{
constexpr double dutyThresholds[3] = { 0.72, 0.42, 0.0 };
constexpr double dutyFractions[3] = { 0.125, 0.25, 0.5 };
}

void CrusherEngine::updateChipValues()
{
    chipAmount = targetValues[param::chipOn] >= 0.5 ? currentValues[param::chip] : 0.0;
    chipDryGain = 1.0 - 0.55 * chipAmount;
    dutyIndex = tableIndex(targetValues[param::duty], 3, 2);
    octaveIndex = tableIndex(targetValues[param::chipOct], 3, 0);
    chipToneCoefficient = 1.0 - std::exp(-2.0 * 3.14159265358979323846 * 800.0
                                         * std::pow(15.0, currentValues[param::chipTone]) / sampleRate);
    chipGateThreshold = std::pow(10.0, chipGateDb(currentValues[param::chipGate]) / 20.0);
}

double CrusherEngine::chipVoiceChannel(ChannelState& c, double x)
{
    const double magnitude = std::fabs(x);
    const double k = magnitude > c.chipEnvelope ? chipEnvAttack : chipEnvRelease;
    c.chipEnvelope = (c.chipEnvelope - magnitude) * k + magnitude;
    const double e = c.chipEnvelope;

    const double hysteresis = 0.03 * e + 1e-5;
    const double centre = dutyThresholds[dutyIndex] * e;
    if (c.comparatorHigh == 0 && x > centre + hysteresis)
    {
        c.comparatorHigh = 1;
        c.divideBy2 ^= 1;
        if (c.divideBy2 != 0)
            c.divideBy4 ^= 1;
    }
    else if (c.comparatorHigh != 0 && x < centre - hysteresis)
    {
        c.comparatorHigh = 0;
    }

    int32_t bit = c.comparatorHigh;
    double duty = dutyFractions[dutyIndex];
    if (octaveIndex == 1)
    {
        bit = c.divideBy2;
        duty = 0.5;
    }
    else if (octaveIndex == 2)
    {
        bit = c.divideBy4;
        duty = 0.5;
    }
    // Zero-mean pulse.
    const double pulse = bit != 0 ? 2.0 * (1.0 - duty) : -2.0 * duty;

    const double gate = e > chipGateThreshold ? 1.0 : 0.0;
    const double gk = gate > c.chipGateLevel ? chipGateAttack : chipGateRelease;
    c.chipGateLevel = (c.chipGateLevel - gate) * gk + gate;

    const double v = pulse * e * c.chipGateLevel;
    c.toneStage1 += (v - c.toneStage1) * chipToneCoefficient;
    c.toneStage2 += (c.toneStage1 - c.toneStage2) * chipToneCoefficient;
    return c.toneStage2;
}

void CrusherEngine::runChipVoice(double& left, double& right)
{
    const double voiceL = chipVoiceChannel(channels[0], left);
    const double voiceR = chipVoiceChannel(channels[1], right);
    left = 0.9 * chipAmount * voiceL + chipDryGain * left;
    right = 0.9 * chipAmount * voiceR + chipDryGain * right;
    accumulator.chipSumSq += 0.5 * (chipAmount * chipAmount) * (voiceL * voiceL + voiceR * voiceR);
}
