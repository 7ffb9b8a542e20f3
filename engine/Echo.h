#pragma once

// The stereo echo synced to the host tempo: a tone low-pass, a fixed
// high-pass, a degrade that resamples and requantises the repeats, feedback
// and a ping-pong mode. After its send falls silent it runs on for one line
// length, then rests; the lines keep what they hold.

#include "engine/DelayLine.h"
#include "engine/MeterSnapshot.h"
#include "engine/StereoPair.h"

#include <cstdint>

struct EchoSettings
{
    bool on = true;
    double amount = 0.0;   // the echo value 0..1
    int32_t note = 3;      // index into the note lengths, "1/16" to "1/2"
    double feedback = 0.0; // eFb 0..1
    double tone = 0.0;     // eTone 0..1
    double degrade = 0.0;  // eDegrade 0..1
    bool pingPong = false;
    // The crusher's bit depth and rate, which the degrade follows whether or not the crusher runs.
    double crusherBits = 8.0;
    double crusherRate = 16000.0;
};

class Echo
{
public:
    // Sizes both lines for the rate (the only allocation). False, with
    // everything kept as it was, when the memory cannot be had.
    bool prepare (double sampleRate);
    // Silences the lines (sizes and write positions stay) and the filters,
    // the degrade and the tail.
    void reset();
    // `bpm` is the tempo in use, already limited.
    void update (const EchoSettings& settings, double bpm);

    // A run of the signal, in place, with the repeats added; their level
    // goes to `meters`.
    void process (Pair* x, int count, MeterAccumulator& meters);

private:
    double sampleRate = 48000.0;

    // derived values
    double send = 0.0;
    double delaySamples = 0.0;
    double feedback = 0.0;
    double degrade = 0.0;
    double degradeLevels = 0.0;
    double degradeStep = 0.0;
    bool pingPong = false;
    Twin toneCoefficient;
    Twin highpassCoefficient;
    Twin degradeAmount;
    Twin feedbackPair;
    Twin sendPair;

    // state
    DelayLine line;
    double degradePhase = 0.0;
    alignas (16) double held[2] {};
    alignas (16) double toneState[2] {};
    alignas (16) double highpassState[2] {};
    int32_t tail = 0;
};
