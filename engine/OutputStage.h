#pragma once

// The last steps of the chain: the DAC stage (drive into one of three clip
// shapes, then the bad contacts that flip bits and drop the signal out), the
// DC blocker, and the output gain with the dry/wet mix and a final soft clip.

#include "engine/BadContacts.h"
#include "engine/MeterSnapshot.h"
#include "engine/StereoPair.h"

#include <cstdint>

struct OutputSettings
{
    bool dacOn = true;
    int32_t clip = 0;      // 0 Soft, 1 Hard, 2 Wrap
    double drive = 0.0;    // 0..1
    double contacts = 0.0; // 0..1
    double output = 0.5;   // 0..1, 0.5 is unity
    double mix = 1.0;      // the mix target, 0..1
    // The crusher's quantiser, which the glitches flip bits of.
    double crusherBits = 8.0;
    double crusherLevels = 128.0;
};

class OutputStage
{
public:
    void prepare (double sampleRate);
    // Clears the bad contacts and the DC blocker; the mix keeps its place.
    void reset();
    // A snapped update puts the mix on its target at once; otherwise it
    // glides there sample by sample.
    void update (const OutputSettings& settings, bool snap);

    bool dacOn() const { return dacStageOn; }
    bool dropoutRunning() const { return contacts.dropoutRunning(); }

    // The bad contacts run, and draw from the random generator.
    bool contactsDraw() const { return dacStageOn && contacts.active(); }

    // Sample `index` of the next run: the bad contacts draw and decide its
    // glitch and dropout (see BadContacts::decide), while they run.
    void decideContacts (int index, RandomSource& random, MeterAccumulator& meters)
    {
        if (contactsDraw())
            contacts.decide (index, random, meters);
    }

    // A run of stereo samples, in place, after decideContacts for each. The
    // DC blocker runs while the DAC stage or the crusher (`crusherOn`) does;
    // `dry` holds the run's dry input, which the mix blends with.
    void process (Pair* x, const Pair* dry, int count, bool crusherOn, MeterAccumulator& meters);

private:
    double sampleRate = 48000.0;

    // derived values
    bool dacStageOn = false;
    int32_t clipMode = 0;
    double mixTarget = 0.0;
    Twin driveGain;
    Twin driveMakeup;
    Twin dcCoefficient;
    Twin outputGain;

    // state
    BadContacts contacts;
    double mixCurrent = 0.0;
    alignas (16) double dcInput[2] {};
    alignas (16) double dcOutput[2] {};
};
