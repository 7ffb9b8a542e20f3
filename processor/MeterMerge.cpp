/*
 * Merges one meter record into another: an empty target takes a copy, and later records raise
 * maxima, OR flags, sum glitches and append hits.
 */
#include "processor/MeterMerge.h"

#include <algorithm>

void mergeMeterSnapshot (MeterSnapshot& target, const MeterSnapshot& newer, bool& hasData)
{
    if (! hasData)
    {
        target = newer;
        hasData = true;
        return;
    }

    auto keepMax = [] (double& t, double n) { if (n > t) t = n; };
    keepMax (target.inRmsL, newer.inRmsL);
    keepMax (target.inRmsR, newer.inRmsR);
    keepMax (target.outRmsL, newer.outRmsL);
    keepMax (target.outRmsR, newer.outRmsR);
    keepMax (target.inPeak, newer.inPeak);
    keepMax (target.outPeak, newer.outPeak);
    keepMax (target.chipRms, newer.chipRms);
    keepMax (target.noiseRms, newer.noiseRms);
    keepMax (target.echoRms, newer.echoRms);
    keepMax (target.drive, newer.drive);

    target.outClip = target.outClip || newer.outClip;
    target.dropout = target.dropout || newer.dropout;
    target.bits = newer.bits;
    target.rate = newer.rate;
    target.beat = newer.beat;
    // Glitches add up across merges, while bits, rate and beat take the newest value.
    target.glitches += newer.glitches;

    // Counts come from the engine, but a record is a plain struct: clamp so a
    // bad count can never index past either array.
    const int have = std::clamp (static_cast<int> (target.hitCount), 0, maxHitsPerPeriod);
    const int incoming = std::clamp (static_cast<int> (newer.hitCount), 0, maxHitsPerPeriod);
    // With room for 2 more hits and 5 incoming, the first 2 are appended and the other 3 are
    // dropped.
    const int take = std::min (incoming, maxHitsPerPeriod - have);
    for (int k = 0; k < take; ++k)
        target.hits[have + k] = newer.hits[k];
    target.hitCount = have + take;
}
