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

void OutputStage::process (Pair* x, const Pair* dry, int count, bool crusherOn, MeterAccumulator& meters)
{
    if (dacStageOn)
        runDacStage (x, count, meters);
    if (crusherOn || dacStageOn)
        runDcBlocker (x, count);
    runOutput (x, dry, count);
}

void OutputStage::runDacStage (Pair* x, int count, MeterAccumulator& meters)
{
    const Pair gain = driveGain.pair();
    const Pair makeup = driveMakeup.pair();
    int overs = meters.oversCount;
    for (int i = 0; i < count; ++i)
    {
        const Pair g = gain * x[i];
        const double gL = leftOf (g);
        const double gR = rightOf (g);
        overs += std::max (std::fabs (gL), std::fabs (gR)) > 1.0 ? 1 : 0;
        x[i] = (clipMode == clipSoft ? tanhPair (g) : pairOf (clipDriven (gL, clipMode), clipDriven (gR, clipMode)))
               * makeup;
    }
    meters.oversCount = overs;
    if (contacts.active())
        contacts.process (x, count);
}

void OutputStage::runDcBlocker (Pair* x, int count)
{
    Pair in = loadPair (dcInput);
    Pair out = loadPair (dcOutput);
    const Pair coefficient = dcCoefficient.pair();
    for (int i = 0; i < count; ++i)
    {
        const Pair y = x[i] - in + coefficient * out;
        in = x[i];
        out = y;
        x[i] = y;
    }
    storePair (dcInput, in);
    storePair (dcOutput, out);
}

void OutputStage::runOutput (Pair* x, const Pair* dry, int count)
{
    const Pair gain = outputGain.pair();
    double mix = mixCurrent;
    for (int i = 0; i < count; ++i)
    {
        mix += (mixTarget - mix) * 0.002;
        const Pair out = dry[i] + (gain * x[i] - dry[i]) * both (mix);
        // The soft clip leaves anything up to 0.8 alone; most samples skip it.
        x[i] = laneBits (greater (absolute (out), softClipStart.pair())) == 0
                   ? out
                   : pairOf (softClipOutput (leftOf (out)), softClipOutput (rightOf (out)));
    }
    mixCurrent = mix;
}
