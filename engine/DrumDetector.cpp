#include "engine/CrusherEngine.h"

#include "engine/Follower.h"
#include "engine/StageConstants.h"

#include <algorithm>
#include <cmath>

using namespace stage;


void CrusherEngine::prepareDetector()
{
    designLowpass(detectorBands[0].filterA, 130.0, 0.7);
    designLowpass(detectorBands[0].filterB, 130.0, 0.7);
    designHighpass(detectorBands[1].filterA, 250.0, 0.7);
    designLowpass(detectorBands[1].filterB, 2600.0, 0.7);
    designHighpass(detectorBands[2].filterA, 6500.0, 0.7);
    designHighpass(detectorBands[2].filterB, 6500.0, 0.7);

    for (auto& band : detectorBands)
    {
        band.fastAttackCoefficient = std::exp(-1.0 / (0.0007 * sampleRate));
        band.slowAttackCoefficient = std::exp(-1.0 / (0.012 * sampleRate));
        band.releaseCoefficient = std::exp(-1.0 / (0.06 * sampleRate));
    }
}

void CrusherEngine::detectHits(double mono, int sampleIndex, double beatPosition, double beatsPerSample)
{
    for (int b = 0; b < 3; ++b)
    {
        DetectorBand& band = detectorBands[b];
        const double y = std::fabs(stepBiquad(band.filterB, stepBiquad(band.filterA, mono)));
        followEnvelope(band.fastEnvelope, y, band.fastAttackCoefficient, band.releaseCoefficient);
        followEnvelope(band.slowEnvelope, y, band.slowAttackCoefficient, band.releaseCoefficient);

        if (band.holdSamples > 0)
        {
            --band.holdSamples;
            continue;
        }
        const BandSpec& spec = bandSpecs[b];
        if (band.fastEnvelope > spec.threshold && band.fastEnvelope > 1.8 * band.slowEnvelope)
        {
            // The hold starts even when the period's hit list is full.
            band.holdSamples = static_cast<int32_t>(std::trunc(spec.holdSeconds * sampleRate));
            if (accumulator.hitCount < maxHitsPerPeriod)
            {
                HitEvent& hit = accumulator.hits[accumulator.hitCount++];
                hit.band = b;
                hit.velocity = static_cast<float>(std::clamp(band.fastEnvelope * spec.velocityScale, 0.0, 1.0));
                hit.beat = beatPosition + sampleIndex * beatsPerSample;
            }
        }
    }
}
