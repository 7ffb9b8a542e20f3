#pragma once

// The bad contacts of the DAC stage: now and then a glitch flips one bit of
// the quantised output for a few samples, and a dropout freezes the output
// or fades it out for 10 to 80 ms, after which it fades back in.

#include "engine/MeterSnapshot.h"
#include "engine/RandomSource.h"

#include <cstdint>

class BadContacts
{
public:
    void reset();
    // `amount` 0..1; the glitches flip bits of the crusher's quantiser
    // (`crusherBits`, `crusherLevels`).
    void update (double amount, double sampleRate, double crusherBits, double crusherLevels);

    bool active() const { return amount > 0.0; }
    bool dropoutRunning() const { return dropoutSamplesLeft > 0; }

    // One stereo sample. The draws come in this order, each only when its
    // branch is reached: glitch test, length, bit; dropout test, length, kind.
    // Glitches and dropouts started are counted in `meters`.
    void process (double& left, double& right, RandomSource& random, MeterAccumulator& meters);

private:
    double amount = 0.0;
    double sampleRate = 48000.0;
    double glitchProbability = 0.0;
    double dropoutProbability = 0.0;
    double crusherBits = 0.0;
    double crusherLevels = 0.0;

    double dropoutGain = 1.0;
    double frozenSample[2] {};
    int32_t glitchSamplesLeft = 0;
    int32_t glitchBit = 0;
    int32_t dropoutSamplesLeft = 0;
    int32_t dropoutFreezes = 0;
};
