#include "engine/CrusherEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Levels cross to the editor and the page: never a NaN or an infinity.
double finiteLevel(double x)
{
    if (std::isnan(x))
        return 0.0;
    return std::clamp(x, -std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
}

double rms(double sumSq, double n)
{
    return finiteLevel(std::sqrt(sumSq / n));
}
}

void CrusherEngine::addUpdateToMeters()
{
    accumulator.bitsSum += crushEnabled ? effectiveBits : 16.0;
    accumulator.rateSum += crushEnabled ? effectiveRate : sampleRate;
    ++accumulator.updateCount;
}

void CrusherEngine::accumulateMeters(double dryL, double dryR, double outL, double outR)
{
    MeterAccumulator& a = accumulator;
    a.inSumSqL += dryL * dryL;
    a.inSumSqR += dryR * dryR;
    a.outSumSqL += outL * outL;
    a.outSumSqR += outR * outR;
    a.inPeak = std::max({ a.inPeak, std::fabs(dryL), std::fabs(dryR) });
    a.outPeak = std::max({ a.outPeak, std::fabs(outL), std::fabs(outR) });
    if (std::fabs(outL) > 0.99 || std::fabs(outR) > 0.99)
        a.clipSeen = true;
    if (dropoutSamplesLeft > 0)
        a.dropoutSeen = true;
    ++a.meterSampleCount;
}

void CrusherEngine::publishMeters()
{
    const MeterAccumulator& a = accumulator;
    const double n = std::max(a.meterSampleCount, 1);

    MeterSnapshot& s = publishedMeters;
    s.inRmsL = rms(a.inSumSqL, n);
    s.inRmsR = rms(a.inSumSqR, n);
    s.outRmsL = rms(a.outSumSqL, n);
    s.outRmsR = rms(a.outSumSqR, n);
    s.chipRms = rms(a.chipSumSq, n);
    s.noiseRms = rms(a.noiseSumSq, n);
    s.echoRms = rms(a.echoSumSq, n);
    s.inPeak = finiteLevel(a.inPeak);
    s.outPeak = finiteLevel(a.outPeak);
    s.outClip = a.clipSeen;
    s.dropout = a.dropoutSeen;
    s.glitches = a.glitchCount;
    if (a.updateCount != 0)
    {
        s.bits = a.bitsSum / a.updateCount;
        s.rate = a.rateSum / a.updateCount;
    }
    else
    {
        s.bits = effectiveBits;
        s.rate = effectiveRate;
    }
    s.drive = std::clamp(a.oversCount / n * 8.0, 0.0, 1.0);
    s.beat = finiteLevel(lastBeatPosition);
    s.hitCount = a.hitCount;
    std::copy(a.hits, a.hits + a.hitCount, s.hits);
    std::fill(s.hits + a.hitCount, s.hits + maxHitsPerPeriod, HitEvent {});

    metersFresh = true;
    accumulator = MeterAccumulator {};
}
