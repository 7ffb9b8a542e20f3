#include "engine/OutputStage.h"

#include "engine/ClipShapes.h"
#include "engine/Formulas.h"
#include "engine/MathConstants.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t clipSoft = 0;
constexpr int32_t clipWrap = 2;
Twin softClipStart { { 0.8, 0.8 } };
}

void OutputStage::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    dcCoefficient.set (std::exp (-2.0 * pi * 8.0 / sampleRate));
}

void OutputStage::reset()
{
    contacts.reset();
    dcInput[0] = dcInput[1] = 0.0;
    dcOutput[0] = dcOutput[1] = 0.0;
}

void OutputStage::update (const OutputSettings& s, bool snap)
{
    dacStageOn = s.dacOn;
    clipMode = s.clip;
    const double gain = std::pow (10.0, driveDb (s.drive) / 20.0);
    driveGain.set (gain);
    driveMakeup.set (1.0 / std::pow (gain, clipMode == clipWrap ? 0.42 : 0.5));

    contacts.update (dacStageOn ? s.contacts : 0.0, sampleRate, s.crusherBits, s.crusherLevels);

    outputGain.set (std::pow (10.0, outputDb (s.output) / 20.0));

    // Mix follows its target through its own per-sample ramp.
    mixTarget = std::clamp (s.mix, 0.0, 1.0);
    if (snap)
        mixCurrent = mixTarget;
}

Pair OutputStage::process (Pair x, Pair dry, bool crusherOn, RandomSource& random, MeterAccumulator& meters)
{
    if (dacStageOn)
        x = runDacStage (x, random, meters);
    if (crusherOn || dacStageOn)
        x = runDcBlocker (x);
    return runOutput (x, dry);
}

Pair OutputStage::runDacStage (Pair x, RandomSource& random, MeterAccumulator& meters)
{
    const Pair g = driveGain.pair() * x;
    const double gL = leftOf (g);
    const double gR = rightOf (g);
    if (std::max (std::fabs (gL), std::fabs (gR)) > 1.0)
        ++meters.oversCount;
    const Pair clipped = (clipMode == clipSoft ? tanhPair (g) : pairOf (clipDriven (gL, clipMode), clipDriven (gR, clipMode)))
                         * driveMakeup.pair();
    if (! contacts.active())
        return clipped;
    double left = leftOf (clipped);
    double right = rightOf (clipped);
    contacts.process (left, right, random, meters);
    return pairOf (left, right);
}

Pair OutputStage::runDcBlocker (Pair x)
{
    const Pair y = x - loadPair (dcInput) + dcCoefficient.pair() * loadPair (dcOutput);
    storePair (dcInput, x);
    storePair (dcOutput, y);
    return y;
}

Pair OutputStage::runOutput (Pair x, Pair dry)
{
    mixCurrent += (mixTarget - mixCurrent) * 0.002;
    const Pair out = dry + (outputGain.pair() * x - dry) * both (mixCurrent);
    // The soft clip leaves anything up to 0.8 alone; most samples skip it.
    if (laneBits (greater (absolute (out), softClipStart.pair())) == 0)
        return out;
    return pairOf (softClipOutput (leftOf (out)), softClipOutput (rightOf (out)));
}
