/*
 * Splits the dry mono input into kick, snare and hat bands and follows each with a fast and a slow
 * envelope. A hit is appended to the meters when the fast envelope passes the band's threshold and
 * 1.8 times the slow one. prepare must set filters and coefficients before process, and reset
 * zeroes envelopes, holds and filter state.
 */
#include "engine/DrumDetector.h"

#include <algorithm>
#include <cmath>

namespace
{
struct BandSpec
{
    double threshold;
    double velocityScale;
    double holdSeconds;
};

// One entry per band, in the order of bands: the fast envelope's threshold, the factor that maps
// it to a velocity clipped to 0..1, and the hold time after a hit.
constexpr BandSpec bandSpecs[3] = {
    { 0.03, 2.5, 0.09 },  // kick
    { 0.025, 2.5, 0.09 }, // snare
    { 0.012, 6.0, 0.06 }, // hat
};
}

void DrumDetector::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    Biquad kick[2];
    Biquad snare[2];
    designLowpassAt (kick[0], sampleRate, 130.0, 0.7);
    designLowpassAt (kick[1], sampleRate, 130.0, 0.7);
    designHighpassAt (snare[0], sampleRate, 250.0, 0.7);
    designLowpassAt (snare[1], sampleRate, 2600.0, 0.7);
    for (int k = 0; k < 2; ++k)
    {
        // Lane 0 carries the kick's two 130 Hz low-pass sections; lane 1 carries the snare's 250
        // Hz high-pass followed by a 2600 Hz low-pass.
        kickSnareFilters[k].setCoefficients (0, kick[k]);
        kickSnareFilters[k].setCoefficients (1, snare[k]);
    }
    designHighpassAt (hatFilters[0], sampleRate, 6500.0, 0.7);
    designHighpassAt (hatFilters[1], sampleRate, 6500.0, 0.7);

    for (auto& band : bands)
    {
        // One-pole coefficients exp(-1/(tau*rate)) with a 0.7 ms fast attack, a 12 ms slow attack
        // and a 60 ms release; at 48 kHz the fast attack is exp(-1/33.6), about 0.971.
        band.attack[0] = std::exp (-1.0 / (0.0007 * sampleRate));
        band.attack[1] = std::exp (-1.0 / (0.012 * sampleRate));
        band.release[0] = band.release[1] = std::exp (-1.0 / (0.06 * sampleRate));
    }
}

void DrumDetector::reset()
{
    for (auto& band : bands)
    {
        band.envelope[0] = band.envelope[1] = 0.0;
        band.holdSamples = 0;
    }
    for (auto& f : kickSnareFilters) f.clear();
    for (auto& f : hatFilters) clearBiquad (f);
}

void DrumDetector::process (const double* mono, int count, int firstIndex, double startBeat, double beatsPerSample,
                            MeterAccumulator& meters)
{
    for (int i = 0; i < count; ++i)
        step (mono[i], firstIndex + i, startBeat, beatsPerSample, meters);
}

void DrumDetector::step (double mono, int sampleIndex, double startBeat, double beatsPerSample,
                         MeterAccumulator& meters)
{
    const Pair kickSnare = absolute (kickSnareFilters[1].step (kickSnareFilters[0].step (both (mono))));
    const double filtered[3] = { leftOf (kickSnare), rightOf (kickSnare),
                                 std::fabs (stepBiquad (hatFilters[1], stepBiquad (hatFilters[0], mono))) };
    for (int b = 0; b < 3; ++b)
    {
        Band& band = bands[b];
        // The follower of Follower.h on both envelopes at once.
        const Pair y = both (filtered[b]);
        const Pair envelope = loadPair (band.envelope);
        const Pair k = choose (greater (y, envelope), loadPair (band.attack), loadPair (band.release));
        // Attack is picked where the input exceeds the envelope and release otherwise; (e - y)k +
        // y moves the envelope a share 1 - k toward y.
        storePair (band.envelope, (envelope - y) * k + y);

        // During a hold the envelopes keep following, but no onset is tested.
        if (band.holdSamples > 0)
        {
            --band.holdSamples;
            continue;
        }
        const BandSpec& spec = bandSpecs[b];
        const double fast = band.envelope[0];
        if (fast > spec.threshold && fast > 1.8 * band.envelope[1])
        {
            // The hold starts even when the period's hit list is full.
            band.holdSamples = static_cast<int32_t> (std::trunc (spec.holdSeconds * sampleRate));
            if (meters.hitCount < maxHitsPerPeriod)
            {
                HitEvent& hit = meters.hits[meters.hitCount++];
                hit.band = b;
                hit.velocity = static_cast<float> (std::clamp (fast * spec.velocityScale, 0.0, 1.0));
                // The beat is the block's start beat plus the sample's offset: sample 96 at 120
                // bpm and 48 kHz adds 96/24000 = 0.004 beats.
                hit.beat = startBeat + sampleIndex * beatsPerSample;
            }
        }
    }
}
