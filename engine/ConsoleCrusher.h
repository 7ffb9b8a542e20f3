#pragma once

// The console crusher: a pre-filter ahead of a sample-and-hold at the
// console's rate, a quantiser at its bit depth with optional dither, the
// console's converter quirk, and its reconstruction filter.

#include "engine/RandomSource.h"
#include "engine/StereoPair.h"

#include <cstdint>

struct CrusherSettings
{
    bool on = true;
    int32_t console = 1; // index into consolePresets
    int32_t recon = 0;   // 0 Native, 1 Raw, 2 Soft
    double crunch = 0.0;
    double bias = 0.5;
    double alias = 0.0;
    double dither = 0.0;
    double quirk = 0.0;
    // The bad contacts' amount while the DAC stage runs, else 0: it jitters the hold clock.
    double clockJitter = 0.0;
};

class ConsoleCrusher
{
public:
    // Designs the speaker filters of the POCKET 4 quirk.
    void prepare (double sampleRate);
    // Clears codecs, filters and the hold clock; settings stay.
    void reset();
    // Recomputes the derived values; the filters are designed again when
    // snap is set, the cutoff moved by more than 0.5 Hz, or the console or
    // the recon mode changed.
    void update (const CrusherSettings& settings, bool snap);

    bool enabled() const { return on; }
    double effectiveBits() const { return bits; }
    double effectiveRate() const { return rate; }
    double quantLevels() const { return levels; }

    // Sample `index` of the next run: advances the hold clock and draws what
    // a tick draws (the clock's jitter, then the dither of the left and the
    // right channel). Called for each sample of a run in turn, at the place
    // in the chain's order of draws where the crusher runs, before process.
    void advanceClock (int index, RandomSource& random);

    // The run of stereo samples, in place, while enabled: each channel held
    // and crushed on the ticks of the hold clock. The dither is scaled down
    // while `inputLevel`, the noise stage's follower of the dry input at
    // each sample, is quiet. With `clockRandom` the clock advances here,
    // drawing from it, for a run in which nothing else draws; without, it
    // advanced beforehand (advanceClock).
    void process (Pair* x, const double* inputLevel, int count, RandomSource* clockRandom);

private:
    // One channel's sampler and codecs.
    struct CodecState
    {
        double heldValue = 0.0;
        double deltaIntegrator = 0.0;
        double blockScale = 0.125;
        double blockPeak = 0.0;
        int32_t blockCount = 0;
        int32_t adpcmPredictor = 0;
        int32_t adpcmStepIndex = 0;
    };

    // Both channels at a tick, from the sampler's input v.
    Pair holdValues (Pair v, double inputLevel, const double* ditherDraws);
    Pair quantise (Pair x, double inputLevel, const double* ditherDraws) const;
    Pair home8Codec (Pair v);
    static double super16Codec (CodecState& c, double v);
    static double disc32Codec (CodecState& c, double v);
    void designFilters();

    double sampleRate = 48000.0;

    // derived values
    bool on = false;
    int32_t consoleIndex = 0;
    int32_t reconMode = 0;
    double bits = 0.0;
    double rate = 0.0;
    double levels = 0.0; // 2^(bits - 1), kept fractional
    double holdStep = 0.0;
    double aliasAmount = 0.0;
    double ditherAmount = 0.0;
    double quirkAmount = 0.0;
    double jitterAmount = 0.0;
    Twin alias;
    Twin quirk;

    // what the filters were last designed for; -1 before the first design
    int32_t designedConsole = -1;
    int32_t designedRecon = -1;
    double designedCutoff = -1.0;

    // state
    CodecState channels[2];
    double holdPhase = 0.0;
    // The next run's ticks and dither draws (two per channel, left first).
    bool ticks[maxRunLength] {};
    double ditherDraws[maxRunLength][4] {};
    StereoBiquad antiAliasFilters[2];
    StereoBiquad reconFilters[2];
    StereoBiquad speakerFilters[3]; // high-pass, peak, low-pass
};
