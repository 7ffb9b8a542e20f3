#pragma once

// The console noise: a 15-bit shift register clocked through one of sixteen
// dividers, in a long or a short mode, whose level follows an envelope keyed
// to a band of the dry input ("Hats", "Snare", "All") or to the whole of it
// ("Free"). It also keeps the follower of the whole input that scales the
// crusher's dither.

#include "engine/Biquad.h"
#include "engine/MeterSnapshot.h"
#include "engine/StereoPair.h"

#include <cstdint>

struct NoiseSettings
{
    bool on = true;
    double amount = 0.0; // the noise value 0..1
    bool shortMode = false;
    int32_t keyMode = 0; // 0 Hats, 1 Snare, 2 All, 3 Free
    double decay = 0.0;  // nDecay 0..1
    double pitch = 0.0;  // nPitch 0..1
};

class ConsoleNoise
{
public:
    void prepare (double sampleRate);
    // Clears filters, envelopes and the register; settings stay.
    void reset();
    void update (const NoiseSettings& settings);

    // The noise for a run of the dry input, added to both of its channels
    // (`dry` into `wet`), its level summed into `meters`; `mono` is the dry
    // input's mid. After each sample `inputLevels` takes the follower of the
    // whole dry input, which scales the crusher's dither. While the level is
    // 0 the noise is silent and nothing moves: the follower stays where it was.
    void process (const double* mono, const Pair* dry, Pair* wet, double* inputLevels, int count,
                  MeterAccumulator& meters);

private:
    double sampleRate = 48000.0;

    // derived values
    double level = 0.0;
    bool shortMode = false;
    int32_t keyMode = 0;
    double keyDecay = 0.0;
    double clockStep = 0.0;
    double keyAttack = 0.0;
    double fullBandAttack = 0.0;
    double fullBandRelease = 0.0;

    // state; each key mode keeps its own filter state, which rests while
    // another mode or Free is chosen
    Biquad keyFilters[3][2];
    double keyEnvelope = 0.0;
    double fullBandEnvelope = 0.0;
    int32_t shiftRegister = 1;
    double clockPhase = 0.0;
    double bit = 1.0;
};
