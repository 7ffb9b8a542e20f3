#pragma once

// The whole signal path of the effect, in double precision: the stages in
// the order process runs them, the parameter values that drive them, the
// random generator they share and the meters they feed. The owner calls in
// from one thread at a time; prepare is the only call that allocates.

#include "engine/ChipVoice.h"
#include "engine/ConsoleCrusher.h"
#include "engine/ConsoleNoise.h"
#include "engine/DrumDetector.h"
#include "engine/Echo.h"
#include "engine/MeterSnapshot.h"
#include "engine/OutputStage.h"
#include "engine/ParameterTable.h"
#include "engine/ParameterValues.h"
#include "engine/RandomSource.h"

#include <cstdint>

class CrusherEngine
{
public:
    CrusherEngine();

    // Sets the rate, restores every default, sizes the echo lines and
    // computes the rate-dependent coefficients. Refuses (false, state kept) a
    // rate that is not finite or outside 8000..768000 Hz, or echo memory that
    // cannot be allocated.
    bool prepare (double newSampleRate);

    // Clears all signal state; parameters and coefficients stay.
    void reset();

    // The plain value the engine glides parameter `index` toward: 0..1 for a
    // continuous parameter, a choice index for a stepped one, which takes
    // effect at once. A value that is not finite takes the default;
    // continuous values are held to 0..1 and stepped ones index their tables
    // clamped. An index outside the table is ignored.
    void setTarget (int index, double plain);
    double targetValue (int index) const { return values.target (index); }
    double currentValue (int index) const { return values.current (index); }

    // Moves current values toward targets and recomputes every stage's
    // derived values (process does so every 32 samples); snap puts every
    // value on its target.
    void updateParameters (bool snap);

    // Hits feed only the meters, never the sound: an owner with nobody to
    // show them to can spare the detector. Turned back on, the detector
    // starts from silence. On after construction.
    void setHitDetection (bool on);

    // Any seed; the generator's state after a render proves its draws.
    void seedRandom (uint64_t seed) { random.seed (seed); }
    uint64_t randomState() const { return random.currentState(); }

    // inL/inR are not read when inputHasSignal is false (they may be null).
    // Processing in place is allowed. `hostBpm` of 0 or less (or not a
    // number) means 120; others are held to 20..400.
    void process (const float* inL, const float* inR, float* outL, float* outR, int numSamples,
                  double beatPosition, double hostBpm, bool inputHasSignal);

    // A period's meters, published at the end of a process call once the
    // period holds 1024 samples or 32 hits; the owner takes them and clears
    // the flag.
    bool metersFresh() const { return fresh; }
    const MeterSnapshot& publishedMeters() const { return published; }
    void clearMetersFresh() { fresh = false; }

private:
    // Parameters are updated every this many samples; the stages run over
    // the samples between two updates at once.
    static constexpr int updatePeriod = 32;

    void runStages (const float* inL, const float* inR, float* outL, float* outR, int first, int count,
                    bool inputHasSignal, double beatPosition, double beatsPerSample);
    void deriveStageSettings (bool snap);
    void addUpdateToMeters();
    void publishMeters();

    bool prepared = false;
    bool detectingHits = true;
    double sampleRate = 48000.0;
    double smoothingCoefficient = 0.1;
    double bpm = 120.0;
    // The tempo the stages' derived values were last computed with.
    double derivedBpm = 0.0;

    ParameterValues values;
    RandomSource random;

    DrumDetector detector;
    ConsoleNoise noise;
    ConsoleCrusher crusher;
    ChipVoice chip;
    Echo echo;
    OutputStage output;

    int32_t updateCounter = 0;
    double lastBeatPosition = 0.0;

    MeterAccumulator accumulator;
    MeterSnapshot published;
    bool fresh = false;

    // One run of samples as the stages pass it on.
    Pair dryRun[updatePeriod];
    Pair wetRun[updatePeriod];
    double monoRun[updatePeriod];
    double inputLevelRun[updatePeriod];
};
