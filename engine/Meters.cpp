/*
 * Adds each sample's dry input and output to a MeterAccumulator's per-channel sums and peaks, then
 * turns a period's sums into a MeterSnapshot of levels, peaks, clip and dropout flags, averaged
 * bits and rate, and the period's hits. Every level passes finiteLevel before it is published.
 */
#include "engine/Meters.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// An output lane above 0.99 in magnitude marks the period as clipped.
Twin clipLevel { { 0.99, 0.99 } };

// Levels cross to the editor and the page: never a NaN or an infinity.
double finiteLevel (double x)
{
    if (std::isnan (x))
        return 0.0;
    // NaN has already become 0 above; an infinity becomes the largest finite double.
    return std::clamp (x, -std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
}

double rms (double sumSq, double n)
{
    return finiteLevel (std::sqrt (sumSq / n));
}
}

void accumulateSample (MeterAccumulator& a, Pair dry, Pair out)
{
    // A non-finite input sample counts as silence; the output is always finite here.
    const Pair finiteDry = choose (finiteLanes (dry), dry, both (0.0));
    const Pair outMagnitude = absolute (out);
    storePair (a.inSumSq, loadPair (a.inSumSq) + finiteDry * finiteDry);
    storePair (a.outSumSq, loadPair (a.outSumSq) + out * out);
    storePair (a.inPeak, maximum (loadPair (a.inPeak), absolute (finiteDry)));
    storePair (a.outPeak, maximum (loadPair (a.outPeak), outMagnitude));
    if (laneBits (greater (outMagnitude, clipLevel.pair())) != 0)
        a.clipSeen = true;
    ++a.meterSampleCount;
}

void publishPeriod (const MeterAccumulator& a, double bits, double rate, double beat, MeterSnapshot& s)
{
    // An empty period divides by 1 instead of 0, so its zero sums give RMS 0 rather than NaN.
    const double n = std::max (a.meterSampleCount, 1);

    s.inRmsL = rms (a.inSumSq[0], n);
    s.inRmsR = rms (a.inSumSq[1], n);
    s.outRmsL = rms (a.outSumSq[0], n);
    s.outRmsR = rms (a.outSumSq[1], n);
    s.chipRms = rms (a.chipSumSq, n);
    s.noiseRms = rms (a.noiseSumSq, n);
    s.echoRms = rms (a.echoSumSq, n);
    s.inPeak = finiteLevel (std::max (a.inPeak[0], a.inPeak[1]));
    s.outPeak = finiteLevel (std::max (a.outPeak[0], a.outPeak[1]));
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
        s.bits = bits;
        s.rate = rate;
    }
    // The share of samples driven over full scale, times 8: one over in 16 samples gives 0.5, and
    // one in 8 or more gives 1.
    s.drive = std::clamp (a.oversCount / n * 8.0, 0.0, 1.0);
    s.beat = finiteLevel (beat);
    s.hitCount = a.hitCount;
    std::copy (a.hits, a.hits + a.hitCount, s.hits);
    // Clears the unused slots, so a snapshot copied whole carries no hits left from an earlier
    // period.
    std::fill (s.hits + a.hitCount, s.hits + maxHitsPerPeriod, HitEvent {});
}
