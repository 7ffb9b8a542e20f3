#pragma once

// The chip voice: each channel of the crushed signal turned into a pulse
// wave. A Schmitt comparator follows the zero crossings (shifted by the
// duty), dividers drop it one or two octaves, the pulse takes the signal's
// envelope, a gate silences it below a threshold, and two one-pole low-passes
// soften it before it is mixed with the signal.

#include "engine/MeterSnapshot.h"
#include "engine/StereoPair.h"

#include <cstdint>

struct ChipSettings
{
    bool on = true;
    double amount = 0.0; // the chip value 0..1
    int32_t duty = 2;    // 0 12.5 %, 1 25 %, 2 50 %
    int32_t octave = 0;  // 0, 1 or 2 octaves down
    double tone = 0.0;   // chipTone 0..1
    double gate = 0.0;   // chipGate 0..1
};

class ChipVoice
{
public:
    void prepare (double sampleRate);
    // Clears envelopes, comparators, dividers and the tone filter.
    void reset();
    void update (const ChipSettings& settings);

    // The voice runs only above this; below it the signal passes unchanged
    // and nothing moves.
    bool active() const { return amount > 1e-5; }

    // A run of the signal, in place, with the voice mixed in; the voice's
    // level goes to `meters`.
    void process (Pair* x, int count, MeterAccumulator& meters);

private:
    double sampleRate = 48000.0;

    // derived values
    double amount = 0.0;
    int32_t dutyIndex = 0;
    int32_t octaveIndex = 0;
    Twin pulseHigh;
    Twin pulseLow;
    double meterScale = 0.0;
    Twin envelopeAttack;
    Twin envelopeRelease;
    Twin gateAttack;
    Twin gateRelease;
    Twin centre;
    Twin gateThreshold;
    Twin tone;
    Twin wet;
    Twin dry;

    // state, a lane per channel
    alignas (16) double envelope[2] {};
    alignas (16) double gateLevel[2] {};
    alignas (16) double toneStage1[2] {};
    alignas (16) double toneStage2[2] {};
    // The comparator and its dividers, as lane masks (all bits set: on).
    alignas (16) double comparatorHigh[2] {};
    alignas (16) double divideBy2[2] {};
    alignas (16) double divideBy4[2] {};
};
