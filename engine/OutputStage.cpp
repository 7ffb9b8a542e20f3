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
    // One loop, so that the DC blocker's and the mix's recurrences overlap
    // the drive's work. Values and state as locals for the run.
    const bool blockDc = crusherOn || dacStageOn;
    const bool contactsOn = dacStageOn && contacts.active();
    const Pair drive = driveGain.pair();
    const Pair makeup = driveMakeup.pair();
    const Pair coefficient = dcCoefficient.pair();
    const Pair gain = outputGain.pair();
    Pair dcIn = loadPair (dcInput);
    Pair dcOut = loadPair (dcOutput);
    double mix = mixCurrent;
    // On its target (and not a negative zero) the mix's ramp leaves it where it is.
    const bool mixSettled = mix == mixTarget && ! std::signbit (mix);
    int overs = meters.oversCount;

    for (int i = 0; i < count; ++i)
    {
        Pair v = x[i];
        if (dacStageOn)
        {
            const Pair g = drive * v;
            const double gL = leftOf (g);
            const double gR = rightOf (g);
            overs += std::max (std::fabs (gL), std::fabs (gR)) > 1.0 ? 1 : 0;
            v = (clipMode == clipSoft ? tanhPair (g) : pairOf (clipDriven (gL, clipMode), clipDriven (gR, clipMode)))
                * makeup;
            if (contactsOn)
                v = contacts.apply (i, v);
        }
        if (blockDc)
        {
            const Pair y = v - dcIn + coefficient * dcOut;
            dcIn = v;
            dcOut = y;
            v = y;
        }
        if (! mixSettled)
            mix += (mixTarget - mix) * 0.002;
        const Pair out = dry[i] + (gain * v - dry[i]) * both (mix);
        // The soft clip leaves anything up to 0.8 alone; most samples skip it.
        x[i] = laneBits (greater (absolute (out), softClipStart.pair())) == 0
                   ? out
                   : pairOf (softClipOutput (leftOf (out)), softClipOutput (rightOf (out)));
    }

    meters.oversCount = overs;
    storePair (dcInput, dcIn);
    storePair (dcOutput, dcOut);
    mixCurrent = mix;
}
