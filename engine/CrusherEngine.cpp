#include "engine/CrusherEngine.h"

#include "engine/Formulas.h"
#include "engine/Meters.h"

#include <algorithm>
#include <cmath>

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
    // The echo lines are the only allocation; a refusal leaves everything as it was.
    if (! echo.prepare (newSampleRate))
        return false;

    prepared = true;
    sampleRate = newSampleRate;
    values.restoreDefaults();
    smoothingCoefficient = 1.0 - std::exp (-32.0 / (0.03 * sampleRate));
    detector.prepare (sampleRate);
    noise.prepare (sampleRate);
    crusher.prepare (sampleRate);
    chip.prepare (sampleRate);
    output.prepare (sampleRate);

    reset();
    updateParameters (true);
    return true;
}

void CrusherEngine::reset()
{
    detector.reset();
    noise.reset();
    crusher.reset();
    chip.reset();
    echo.reset();
    output.reset();

    updateCounter = 0;
    accumulator = MeterAccumulator {};
    fresh = false;

    if (prepared)
        updateParameters (true);
}

void CrusherEngine::setTarget (int index, double plain)
{
    values.setTarget (index, plain);
}

void CrusherEngine::setHitDetection (bool on)
{
    if (on && ! detectingHits)
        detector.reset();
    detectingHits = on;
}

void CrusherEngine::updateParameters (bool snap)
{
    // Derived values are a function of the values and the tempo alone: when
    // neither moved they would come out bit for bit the same.
    if (values.glide (snap, smoothingCoefficient) || snap || bpm != derivedBpm)
    {
        deriveStageSettings (snap);
        derivedBpm = bpm;
    }
    addUpdateToMeters();
}

void CrusherEngine::deriveStageSettings (bool snap)
{
    const ParameterValues& v = values;
    auto isOn = [&v] (int index) { return v.target (index) >= 0.5; };

    CrusherSettings c;
    c.on = isOn (param::crushOn);
    c.console = tableIndex (v.target (param::console), consoleCount, 1);
    c.recon = tableIndex (v.target (param::recon), 3, 0);
    c.crunch = v.current (param::crunch);
    c.bias = v.current (param::bias);
    c.alias = v.current (param::alias);
    c.dither = v.current (param::dither);
    c.quirk = v.current (param::quirk);
    c.clockJitter = isOn (param::dacOn) ? v.current (param::contacts) : 0.0;
    crusher.update (c, snap);

    ChipSettings h;
    h.on = isOn (param::chipOn);
    h.amount = v.current (param::chip);
    h.duty = tableIndex (v.target (param::duty), 3, 2);
    h.octave = tableIndex (v.target (param::chipOct), 3, 0);
    h.tone = v.current (param::chipTone);
    h.gate = v.current (param::chipGate);
    chip.update (h);

    NoiseSettings n;
    n.on = isOn (param::noiseOn);
    n.amount = v.current (param::noise);
    n.shortMode = isOn (param::nMode);
    n.keyMode = tableIndex (v.target (param::nKey), 4, 0);
    n.decay = v.current (param::nDecay);
    n.pitch = v.current (param::nPitch);
    noise.update (n);

    EchoSettings e;
    e.on = isOn (param::echoOn);
    e.amount = v.current (param::echo);
    e.note = tableIndex (v.target (param::eNote), 7, 3);
    e.feedback = v.current (param::eFb);
    e.tone = v.current (param::eTone);
    e.degrade = v.current (param::eDegrade);
    e.pingPong = isOn (param::ePing);
    e.crusherBits = crusher.effectiveBits();
    e.crusherRate = crusher.effectiveRate();
    echo.update (e, bpm);

    OutputSettings o;
    o.dacOn = isOn (param::dacOn);
    o.clip = tableIndex (v.target (param::clip), 3, 0);
    o.drive = v.current (param::drive);
    o.contacts = v.current (param::contacts);
    o.output = v.current (param::output);
    // The mix has its own per-sample ramp: its target is read.
    o.mix = v.target (param::mix);
    o.crusherBits = crusher.effectiveBits();
    o.crusherLevels = crusher.quantLevels();
    output.update (o, snap);
}

void CrusherEngine::addUpdateToMeters()
{
    const bool on = crusher.enabled();
    accumulator.bitsSum += on ? crusher.effectiveBits() : 16.0;
    accumulator.rateSum += on ? crusher.effectiveRate() : sampleRate;
    ++accumulator.updateCount;
}

namespace
{
bool allFinite (const float* left, const float* right, int count)
{
    for (int i = 0; i < count; ++i)
        if (! std::isfinite (left[i]) || ! std::isfinite (right[i]))
            return false;
    return true;
}
}

// Flattened: every stage's run inlines into the loop, where the calls alone
// would cost more than several of the smaller stages.
[[gnu::flatten]] void CrusherEngine::process (const float* inL, const float* inR, float* outL, float* outR, int numSamples,
                                              double beatPosition, double hostBpm, bool inputHasSignal)
{
    bpm = hostBpm > 0.0 ? std::clamp (hostBpm, 20.0, 400.0) : 120.0;
    const double beatsPerSample = bpm / 60.0 / sampleRate;
    // A host without a usable position: the beat runs on from the last call.
    if (! std::isfinite (beatPosition))
        beatPosition = lastBeatPosition;

    for (int i = 0; i < numSamples;)
    {
        if (updateCounter == 0)
            updateParameters (false);
        int count = std::min (numSamples - i, updatePeriod - updateCounter);
        // Sample by sample where an input sample is not finite: it resets the
        // engine before the next sample. Finite input gives finite output.
        if (inputHasSignal && ! allFinite (inL + i, inR + i, count))
            count = 1;
        updateCounter = (updateCounter + count) % updatePeriod;
        runStages (inL, inR, outL, outR, i, count, inputHasSignal, beatPosition, beatsPerSample);
        i += count;
    }

    lastBeatPosition = beatPosition + numSamples * beatsPerSample;
    if (accumulator.meterSampleCount >= 1024 || accumulator.hitCount >= 32)
        publishMeters();
}

// Samples first..first+count-1 through every stage, in the order of the chain.
void CrusherEngine::runStages (const float* inL, const float* inR, float* outL, float* outR, int first, int count,
                               bool inputHasSignal, double beatPosition, double beatsPerSample)
{
    for (int k = 0; k < count; ++k)
    {
        const double dryL = inputHasSignal ? static_cast<double> (inL[first + k]) : 0.0;
        const double dryR = inputHasSignal ? static_cast<double> (inR[first + k]) : 0.0;
        dryRun[k] = pairOf (dryL, dryR);
        monoRun[k] = (dryL + dryR) * 0.5;
    }

    if (detectingHits)
        detector.process (monoRun, count, first, beatPosition, beatsPerSample, accumulator);

    // Where the bad contacts draw, every random draw of the run comes first,
    // in the chain's order sample by sample: the crusher's, then the
    // contacts'. No draw depends on the signal. Otherwise the crusher alone
    // may draw, as it runs.
    const bool contactsDraw = output.contactsDraw();
    if (contactsDraw)
        for (int k = 0; k < count; ++k)
        {
            if (crusher.enabled())
                crusher.advanceClock (k, random);
            output.decideContacts (k, random, accumulator);
        }

    noise.process (monoRun, dryRun, wetRun, inputLevelRun, count, accumulator);

    if (crusher.enabled())
        crusher.process (wetRun, inputLevelRun, count, contactsDraw ? nullptr : &random);

    if (chip.active())
        chip.process (wetRun, count, accumulator);

    echo.process (wetRun, count, accumulator);

    output.process (wetRun, dryRun, count, crusher.enabled(), accumulator);

    for (int k = 0; k < count; ++k)
    {
        Pair x = wetRun[k];
        if (laneBits (finiteLanes (x)) != 3)
        {
            reset();
            x = both (0.0);
        }
        outL[first + k] = static_cast<float> (leftOf (x));
        outR[first + k] = static_cast<float> (rightOf (x));
        accumulateSample (accumulator, dryRun[k], x);
    }
    if (output.dropoutRunning())
        accumulator.dropoutSeen = true;
}

void CrusherEngine::publishMeters()
{
    publishPeriod (accumulator, crusher.effectiveBits(), crusher.effectiveRate(), lastBeatPosition, published);
    fresh = true;
    accumulator = MeterAccumulator {};
}
