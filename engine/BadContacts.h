#pragma once

// The bad contacts of the DAC stage: now and then a glitch flips one bit of
// the quantised output for a few samples, and a dropout freezes the output
// or fades it out for 10 to 80 ms, after which it fades back in.

#include "engine/MeterSnapshot.h"
#include "engine/RandomSource.h"
#include "engine/StereoPair.h"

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

    // Sample `index` of the next run: draws and decides its glitch and
    // dropout, whatever the signal. The draws come in this order, each only
    // when its branch is reached: glitch test, length, bit; dropout test,
    // length, kind. Glitches and dropouts started are counted in `meters`,
    // and a dropout running after the sample sets its dropout flag. Called
    // for each sample of a run in turn, at the place in the chain's order of
    // draws where the contacts run, before process.
    void decide (int index, RandomSource& random, MeterAccumulator& meters);

    // Sample `index` of the run as decide found it.
    Pair apply (int index, Pair x);

private:
    // What sample i of a run does: flip a bit (-1: none), take the values as
    // the frozen ones (a dropout starts), then give the frozen values or
    // multiply by the gain.
    struct Action
    {
        int32_t flipBit = -1;
        bool capture = false;
        bool freeze = false;
        double gain = 1.0;
    };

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
    Action actions[maxRunLength];
};
