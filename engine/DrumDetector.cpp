#include "engine/CrusherEngine.h"

#include "engine/StageConstants.h"

#include <algorithm>
#include <cmath>

using namespace stage;

void CrusherEngine::prepareDetector()
{
    Biquad kick[2];
    Biquad snare[2];
    designLowpass (kick[0], 130.0, 0.7);
    designLowpass (kick[1], 130.0, 0.7);
    designHighpass (snare[0], 250.0, 0.7);
    designLowpass (snare[1], 2600.0, 0.7);
    for (int k = 0; k < 2; ++k)
    {
        kickSnareFilters[k].setCoefficients (0, kick[k]);
        kickSnareFilters[k].setCoefficients (1, snare[k]);
    }
    Biquad hat[2];
    designHighpass (hat[0], 6500.0, 0.7);
    designHighpass (hat[1], 6500.0, 0.7);
    for (int k = 0; k < 2; ++k)
        hatKeyFilters[k].setCoefficients (0, hat[k]);

    for (auto& band : detectorBands)
    {
        band.attack[0] = std::exp (-1.0 / (0.0007 * sampleRate));
        band.attack[1] = std::exp (-1.0 / (0.012 * sampleRate));
        band.release[0] = band.release[1] = std::exp (-1.0 / (0.06 * sampleRate));
    }
}

// The hat's band; the noise key filters step alongside while the noise uses them.
double CrusherEngine::filterHatAndKey (double mono)
{
    if (noiseLevel > 1e-5 && noiseKeyMode != freeKeyMode)
    {
        const Pair y = hatKeyFilters[1].step (hatKeyFilters[0].step (both (mono)));
        keyFilterOutput = rightOf (y);
        return leftOf (y);
    }
    return hatKeyFilters[1].step (0, hatKeyFilters[0].step (0, mono));
}

void CrusherEngine::detectHits (double mono, int sampleIndex, double beatPosition, double beatsPerSample)
{
    const Pair kickSnare = absolute (kickSnareFilters[1].step (kickSnareFilters[0].step (both (mono))));
    const double filtered[3] = { leftOf (kickSnare), rightOf (kickSnare), std::fabs (filterHatAndKey (mono)) };
    for (int b = 0; b < 3; ++b)
    {
        DetectorBand& band = detectorBands[b];
        // The follower of Follower.h on both envelopes at once.
        const Pair y = both (filtered[b]);
        const Pair envelope = loadPair (band.envelope);
        const Pair k = choose (greater (y, envelope), loadPair (band.attack), loadPair (band.release));
        storePair (band.envelope, (envelope - y) * k + y);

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
            if (accumulator.hitCount < maxHitsPerPeriod)
            {
                HitEvent& hit = accumulator.hits[accumulator.hitCount++];
                hit.band = b;
                hit.velocity = static_cast<float> (std::clamp (fast * spec.velocityScale, 0.0, 1.0));
                hit.beat = beatPosition + sampleIndex * beatsPerSample;
            }
        }
    }
}
