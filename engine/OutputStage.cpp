#include "engine/CrusherEngine.h"

#include "engine/ClipShapes.h"
#include "engine/Formulas.h"
#include "engine/StageConstants.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t clipWrap = 2;

// Flips one bit of the quantised value; the value is within +-1 here, a NaN
// (only on a sample the engine is about to reset) is taken as 0 for the cast.
double flipBit (double x, double levels, int32_t bit)
{
    const double scaled = std::floor (levels * x + 0.5);
    const double safe = std::isfinite (scaled) ? std::clamp (scaled, -2147483648.0, 2147483647.0) : 0.0;
    const auto q = static_cast<int32_t> (safe) ^ static_cast<int32_t> (1u << (bit & 31));
    return std::clamp (q / levels, -1.0, 1.0);
}
}

void CrusherEngine::updateOutputValues (bool snap)
{
    outputStageOn = targetValues[param::dacOn] >= 0.5;
    clipMode = tableIndex (targetValues[param::clip], 3, 0);
    driveGain = std::pow (10.0, driveDb (currentValues[param::drive]) / 20.0);
    driveMakeup = 1.0 / std::pow (driveGain, clipMode == clipWrap ? 0.42 : 0.5);

    contactsAmount = outputStageOn ? currentValues[param::contacts] : 0.0;
    glitchProbability = 28.0 * (contactsAmount * contactsAmount) / sampleRate;
    dropoutProbability = 1.6 * (contactsAmount * contactsAmount) / sampleRate;

    outputGain = std::pow (10.0, outputDb (currentValues[param::output]) / 20.0);

    // Mix follows its target through its own per-sample ramp.
    mixTarget = std::clamp (targetValues[param::mix], 0.0, 1.0);
    if (snap)
        mixCurrent = mixTarget;
}

Pair CrusherEngine::runDacStage (Pair x)
{
    const Pair g = paired.driveGain.pair() * x;
    const double gL = leftOf (g);
    const double gR = rightOf (g);
    if (std::max (std::fabs (gL), std::fabs (gR)) > 1.0)
        ++accumulator.oversCount;
    const Pair clipped = pairOf (clipDriven (gL, clipMode), clipDriven (gR, clipMode)) * paired.driveMakeup.pair();
    if (contactsAmount <= 0.0)
        return clipped;
    double left = leftOf (clipped);
    double right = rightOf (clipped);
    applyBadContacts (left, right);
    return pairOf (left, right);
}

void CrusherEngine::applyBadContacts (double& left, double& right)
{
    // Draw order matters: glitch test, length, bit; dropout test, length, kind.
    if (glitchSamplesLeft > 0)
    {
        --glitchSamplesLeft;
        left = flipBit (left, quantLevels, glitchBit);
        right = flipBit (right, quantLevels, glitchBit);
    }
    else if (nextUniform() < glitchProbability)
    {
        glitchSamplesLeft = 1 + static_cast<int32_t> (std::trunc (7.0 * nextUniform()));
        const int32_t top = std::max (static_cast<int32_t> (std::trunc (effectiveBits)) - 1, 1);
        glitchBit = std::max (top - static_cast<int32_t> (std::trunc (3.0 * nextUniform())), 0);
        ++accumulator.glitchCount;
    }

    if (dropoutSamplesLeft > 0)
    {
        --dropoutSamplesLeft;
        if (dropoutFreezes != 0)
        {
            left = frozenSample[0];
            right = frozenSample[1];
        }
        else
        {
            dropoutGain += (0.0 - dropoutGain) * 0.02;
            left *= dropoutGain;
            right *= dropoutGain;
        }
        if (dropoutSamplesLeft == 0)
            dropoutGain = 0.0;
        return;
    }

    if (dropoutGain < 1.0)
        dropoutGain += (1.0 - dropoutGain) * 0.02;
    if (nextUniform() < dropoutProbability)
    {
        dropoutSamplesLeft = static_cast<int32_t> (std::trunc ((0.01 + 0.07 * nextUniform()) * sampleRate));
        dropoutFreezes = nextUniform() >= 0.55 ? 1 : 0;
        frozenSample[0] = left;
        frozenSample[1] = right;
        ++accumulator.glitchCount;
        dropoutGain = 1.0;
    }
    left *= dropoutGain;
    right *= dropoutGain;
}

Pair CrusherEngine::runDcBlocker (Pair x)
{
    const Pair y = x - loadPair (dcInput) + paired.dcCoefficient.pair() * loadPair (dcOutput);
    storePair (dcInput, x);
    storePair (dcOutput, y);
    return y;
}

Pair CrusherEngine::runOutput (Pair x, Pair dry)
{
    mixCurrent += (mixTarget - mixCurrent) * 0.002;
    const Pair out = dry + (paired.outputGain.pair() * x - dry) * both (mixCurrent);
    // The soft clip leaves anything up to 0.8 alone; most samples skip it.
    if (laneBits (greater (absolute (out), stage::softClipStart.pair())) == 0)
        return out;
    return pairOf (softClipOutput (leftOf (out)), softClipOutput (rightOf (out)));
}
