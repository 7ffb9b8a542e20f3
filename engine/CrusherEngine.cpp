#include "engine/CrusherEngine.h"

#include "engine/MathConstants.h"
#include "engine/StageConstants.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace
{
constexpr double minimumSampleRate = 8000.0;
constexpr double maximumSampleRate = 768000.0;
}

CrusherEngine::CrusherEngine() = default;

bool CrusherEngine::prepare (double newSampleRate)
{
    if (! std::isfinite (newSampleRate) || newSampleRate < minimumSampleRate || newSampleRate > maximumSampleRate)
        return false;

    // Both lines are allocated before anything changes, so a refusal keeps the old state whole.
    const auto lineSize = static_cast<int32_t> (12 + std::trunc (3.1 * newSampleRate));
    DelayLine freshLines[2];
    if (! freshLines[0].resize (lineSize) || ! freshLines[1].resize (lineSize))
        return false;

    sampleRate = newSampleRate;
    for (int i = 0; i < parameterCount; ++i)
        targetValues[i] = currentValues[i] = getDefaultValue (i);
    echoLines[0] = std::move (freshLines[0]);
    echoLines[1] = std::move (freshLines[1]);
    smoothingCoefficient = 1.0 - std::exp (-32.0 / (0.03 * sampleRate));

    prepareDetector();
    prepareNoise();
    prepareSpeaker();

    dcCoefficient = std::exp (-2.0 * pi * 8.0 / sampleRate);
    chipEnvAttack = std::exp (-1.0 / (0.0005 * sampleRate));
    chipEnvRelease = std::exp (-1.0 / (0.05 * sampleRate));
    chipGateAttack = std::exp (-1.0 / (0.001 * sampleRate));
    chipGateRelease = std::exp (-1.0 / (0.03 * sampleRate));
    echoHighpassCoefficient = 1.0 - std::exp (-2.0 * pi * 140.0 / sampleRate);

    reset();
    updateParameters (true);
    return true;
}

void CrusherEngine::reset()
{
    for (auto& c : channels)
        c = ChannelState {};
    chip = ChipState {};

    for (auto& f : antiAliasFilters) f.clear();
    for (auto& f : reconFilters) f.clear();
    for (auto& f : speakerFilters) f.clear();
    for (auto& band : detectorBands)
    {
        band.envelope[0] = band.envelope[1] = 0.0;
        band.holdSamples = 0;
    }
    for (auto& f : kickSnareFilters) f.clear();
    for (auto& f : hatKeyFilters) f.clear();
    for (auto& key : noiseKeyFilters)
        for (auto& f : key) clearBiquad (f);

    for (auto& line : echoLines)
        line.clear();

    noiseKeyEnvelope = 0.0;
    fullBandEnvelope = 0.0;
    noiseRegister = 1;
    noiseClockPhase = 0.0;
    noiseBit = 1.0;
    holdPhase = 0.0;

    dropoutGain = 1.0;
    glitchSamplesLeft = 0;
    glitchBit = 0;
    dropoutSamplesLeft = 0;
    dropoutFreezes = 0;
    // Always rewritten before use; cleared so no bad sample outlives a reset.
    frozenSample[0] = frozenSample[1] = 0.0;

    echoDegradePhase = 0.0;
    for (int c = 0; c < 2; ++c)
    {
        echoHeld[c] = 0.0;
        echoToneState[c] = 0.0;
        echoHighpassState[c] = 0.0;
        dcInput[c] = 0.0;
        dcOutput[c] = 0.0;
    }
    echoTail = 0;

    updateCounter = 0;
    accumulator = MeterAccumulator {};
    metersFresh = false;

    if (sampleRate > 0.0 && echoLines[0].size >= 1)
        updateParameters (true);
}

void CrusherEngine::sanitiseParameters()
{
    // The owner writes these arrays directly: a non-finite value takes the
    // default, and continuous values stay in 0..1 so no derived value can
    // become non-finite (a negative noise level would make pow() a NaN).
    for (int i = 0; i < parameterCount; ++i)
    {
        double& target = targetValues[i];
        double& current = currentValues[i];
        if (! std::isfinite (target))
            target = getDefaultValue (i);
        if (! std::isfinite (current))
            current = target;
        if (getChoiceCount (i) == 0)
        {
            target = std::clamp (target, 0.0, 1.0);
            current = std::clamp (current, 0.0, 1.0);
        }
    }
}

void CrusherEngine::updateParameters (bool snap)
{
    // An update that changed nothing, met again with the very same values,
    // rate and tempo, would change nothing again: only the meters count it.
    if (! snap && lastUpdateSettled && derivedValid)
    {
        const DerivedInputs now = currentInputs();
        if (std::memcmp (&now, &derivedFrom, sizeof (now)) == 0)
        {
            addUpdateToMeters();
            return;
        }
    }

    double before[2][parameterCount];
    std::memcpy (before[0], targetValues, sizeof (targetValues));
    std::memcpy (before[1], currentValues, sizeof (currentValues));
    sanitiseParameters();
    for (int i = 0; i < parameterCount; ++i)
    {
        if (snap || getChoiceCount (i) > 0)
            currentValues[i] = targetValues[i];
        else
            currentValues[i] += (targetValues[i] - currentValues[i]) * smoothingCoefficient;
    }
    lastUpdateSettled = ! snap && std::memcmp (before[0], targetValues, sizeof (targetValues)) == 0
                        && std::memcmp (before[1], currentValues, sizeof (currentValues)) == 0;

    const bool unchanged = derivedInputsUnchanged();
    if (snap || ! unchanged)
    {
        updateCrusherValues (snap);
        updateChipValues();
        updateNoiseValues();
        updateEchoValues();
        updateOutputValues (snap);
        pairValues();
    }
    addUpdateToMeters();
}

void CrusherEngine::pairValues()
{
    PairedValues& p = paired;
    p.alias.set (aliasAmount);
    p.quirk.set (quirkAmount);
    p.chipEnvAttack.set (chipEnvAttack);
    p.chipEnvRelease.set (chipEnvRelease);
    p.chipCentre.set (stage::dutyThresholds[dutyIndex]);
    p.chipGateThreshold.set (chipGateThreshold);
    p.chipGateAttack.set (chipGateAttack);
    p.chipGateRelease.set (chipGateRelease);
    p.chipTone.set (chipToneCoefficient);
    p.chipWet.set (0.9 * chipAmount);
    p.chipDry.set (chipDryGain);
    p.echoTone.set (echoToneCoefficient);
    p.echoHighpass.set (echoHighpassCoefficient);
    p.echoDegrade.set (echoDegrade);
    p.echoFeedback.set (echoFeedback);
    p.echoSend.set (echoSend);
    p.driveGain.set (driveGain);
    p.driveMakeup.set (driveMakeup);
    p.dcCoefficient.set (dcCoefficient);
    p.outputGain.set (outputGain);
}

CrusherEngine::DerivedInputs CrusherEngine::currentInputs() const
{
    DerivedInputs now;
    std::memcpy (now.targets, targetValues, sizeof (targetValues));
    std::memcpy (now.currents, currentValues, sizeof (currentValues));
    now.sampleRate = sampleRate;
    now.bpm = bpm;
    now.echoSize = echoLines[0].size;
    now.smoothing = smoothingCoefficient;
    return now;
}

bool CrusherEngine::derivedInputsUnchanged()
{
    const DerivedInputs now = currentInputs();
    // Bitwise, so that even a change of a zero's sign counts.
    const bool same = derivedValid && std::memcmp (&now, &derivedFrom, sizeof (now)) == 0;
    derivedFrom = now;
    derivedValid = true;
    return same;
}

void CrusherEngine::designLowpass (Biquad& filter, double cutoffHz, double q) const
{
    designLowpassAt (filter, sampleRate, cutoffHz, q);
}

void CrusherEngine::designHighpass (Biquad& filter, double cutoffHz, double q) const
{
    designHighpassAt (filter, sampleRate, cutoffHz, q);
}

double CrusherEngine::nextUniform()
{
    uint64_t x = rngState;
    // A zero state would stay zero for ever; the owner may write any seed.
    if (x == 0)
        x = 0x9E3779B97F4A7C15ull;
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    rngState = x;
    return static_cast<double> ((x * 0x2545F4914F6CDD1Dull) >> 11) * 0x1.0p-53;
}

// Flattened: every stage step inlines into the sample loop, where the calls
// alone cost more than several of the smaller stages.
[[gnu::flatten]] void CrusherEngine::process (const float* inL, const float* inR, float* outL, float* outR, int numSamples,
                                              double beatPosition, double hostBpm, bool inputHasSignal)
{
    bpm = hostBpm > 0.0 ? std::clamp (hostBpm, 20.0, 400.0) : 120.0;
    const double beatsPerSample = bpm / 60.0 / sampleRate;
    // A host without a usable position: the beat runs on from the last call.
    if (! std::isfinite (beatPosition))
        beatPosition = lastBeatPosition;

    for (int i = 0; i < numSamples; ++i)
    {
        if (updateCounter == 0)
            updateParameters (false);
        if (++updateCounter == 32)
            updateCounter = 0;

        const double dryL = inputHasSignal ? static_cast<double> (inL[i]) : 0.0;
        const double dryR = inputHasSignal ? static_cast<double> (inR[i]) : 0.0;
        const Pair dry = pairOf (dryL, dryR);
        const double mono = (dryL + dryR) * 0.5;

        detectHits (mono, i, beatPosition, beatsPerSample);

        Pair x = dry + both (nextNoiseSample (mono));

        if (crushEnabled)
            x = crush (x, advanceHoldClock());

        if (chipAmount > 1e-5)
            x = runChipVoice (x);

        x = runEcho (x);

        if (outputStageOn)
            x = runDacStage (x);

        if (crushEnabled || outputStageOn)
            x = runDcBlocker (x);

        x = runOutput (x, dry);

        // A magnitude not below infinity: an infinity or a NaN.
        if (laneBits (less (absolute (x), stage::infinityPair.pair())) != 3)
        {
            reset();
            x = both (0.0);
        }

        outL[i] = static_cast<float> (leftOf (x));
        outR[i] = static_cast<float> (rightOf (x));

        accumulateMeters (dry, x);
    }

    lastBeatPosition = beatPosition + numSamples * beatsPerSample;
    if (accumulator.meterSampleCount >= 1024 || accumulator.hitCount >= 32)
        publishMeters();
}
