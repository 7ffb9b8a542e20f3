#pragma once

// The drum-hit detector: the dry mono input split into a kick, a snare and a
// hat band, each with a fast and a slow envelope; an onset in a band (the
// fast envelope above the band's threshold and well above the slow one)
// is a hit, and the band then holds off for a while. Hits only feed the
// meters: the detector never changes the signal.

#include "engine/MeterSnapshot.h"
#include "engine/StereoPair.h"

#include <cstdint>

class DrumDetector
{
public:
    void prepare (double sampleRate);
    // Clears filters, envelopes and holds.
    void reset();

    // A run of the dry mono input, the first of which is sample `firstIndex`
    // of a block that started at `startBeat`. A hit is appended to `meters`
    // (while its list has room) with the beat of its sample.
    void process (const double* mono, int count, int firstIndex, double startBeat, double beatsPerSample,
                  MeterAccumulator& meters);

private:
    void step (double mono, int sampleIndex, double startBeat, double beatsPerSample, MeterAccumulator& meters);

    struct Band
    {
        alignas (16) double envelope[2] {}; // fast, slow
        alignas (16) double attack[2] {};   // fast, slow
        alignas (16) double release[2] {};  // the same for both
        int32_t holdSamples = 0;
    };

    double sampleRate = 48000.0;
    Band bands[3]; // kick, snare, hat
    // The kick's and the snare's sections as the two lanes of one pair, then the hat's.
    StereoBiquad kickSnareFilters[2];
    Biquad hatFilters[2];
};
