#pragma once

// The whole signal path of the effect, in double precision. The owner calls
// in from one thread at a time; prepare is the only call that allocates.

#include "engine/Biquad.h"
#include "engine/ChannelState.h"
#include "engine/DelayLine.h"
#include "engine/DetectorBand.h"
#include "engine/MeterSnapshot.h"
#include "engine/ParameterTable.h"
#include "engine/StereoPair.h"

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

    // Moves current values toward targets and recomputes every derived value.
    // A non-finite value written by the owner takes its default; continuous
    // values are held to 0..1 and stepped ones index their tables clamped.
    void updateParameters (bool snap);

    // inL/inR are not read when inputHasSignal is false (they may be null).
    // Processing in place is allowed.
    void process (const float* inL, const float* inR, float* outL, float* outR, int numSamples,
                  double beatPosition, double hostBpm, bool inputHasSignal);

    void designLowpass (Biquad& filter, double cutoffHz, double q) const;
    void designHighpass (Biquad& filter, double cutoffHz, double q) const;

    // One draw of the engine's xorshift64* generator, in [0, 1).
    double nextUniform();

    // frame
    double sampleRate = 48000.0;
    double smoothingCoefficient = 0.1;
    double bpm = 120.0;

    // parameters: plain values by parameter index; the owner writes targets
    // (and current values of stepped parameters)
    double targetValues[parameterCount] {};
    double currentValues[parameterCount] {};

    // random; never 0
    uint64_t rngState = 0x9E3779B97F4A7C15ull;

    // per channel
    ChannelState channels[2];
    ChipState chip;

    // crusher filters by section, a lane per channel
    StereoBiquad antiAliasFilters[2];
    StereoBiquad reconFilters[2];
    StereoBiquad speakerFilters[3];

    // detector: kick, snare, hat; the kick and snare filters are the two
    // lanes of one pair of sections. The hat's filters share a pair with the
    // noise key filters of keyModeInPair (lane 1), which run only while the
    // noise is keyed; the other modes' filters wait in noiseKeyFilters.
    DetectorBand detectorBands[3];
    StereoBiquad kickSnareFilters[2];
    StereoBiquad hatKeyFilters[2];
    int32_t keyModeInPair = 0;
    double keyFilterOutput = 0.0;

    // noise
    Biquad noiseKeyFilters[3][2];
    double noiseKeyEnvelope = 0.0;
    double noiseKeyAttack = 0.0;
    double noiseKeyDecay = 0.0;
    double fullBandEnvelope = 0.0;
    double fullBandAttack = 0.0;
    double fullBandRelease = 0.0;
    int32_t noiseRegister = 1;
    double noiseClockPhase = 0.0;
    double noiseBit = 1.0;
    double noiseClockStep = 0.0;
    bool noiseShortMode = false;
    int32_t noiseKeyMode = 0;
    double noiseLevel = 0.0;

    // crusher values
    int32_t consoleIndex = 0;
    int32_t reconMode = 0;
    int32_t lastReconMode = -1;
    int32_t lastConsoleIndex = -1;
    bool crushEnabled = false;
    double effectiveBits = 0.0;
    double effectiveRate = 0.0;
    double quantLevels = 0.0;
    double holdPhase = 0.0;
    double holdStep = 0.0;
    double aliasAmount = 0.0;
    double ditherAmount = 0.0;
    double quirkAmount = 0.0;
    double lastFilterCutoff = -1.0;

    // chip values
    double chipAmount = 0.0;
    double chipDryGain = 0.0;
    double chipToneCoefficient = 0.0;
    double chipGateThreshold = 0.0;
    double chipEnvAttack = 0.0;
    double chipEnvRelease = 0.0;
    double chipGateAttack = 0.0;
    double chipGateRelease = 0.0;
    int32_t dutyIndex = 0;
    int32_t octaveIndex = 0;
    double chipPulseHigh = 0.0;
    double chipPulseLow = 0.0;
    double chipMeterScale = 0.0;

    // echo
    DelayLine echoLines[2];
    double echoSend = 0.0;
    double echoDelaySamples = 0.0;
    double echoFeedback = 0.0;
    double echoToneCoefficient = 0.0;
    double echoHighpassCoefficient = 0.0;
    double echoDegrade = 0.0;
    double echoDegradeLevels = 0.0;
    double echoDegradeStep = 0.0;
    double echoDegradePhase = 0.0;
    alignas (16) double echoHeld[2] {};
    alignas (16) double echoToneState[2] {};
    alignas (16) double echoHighpassState[2] {};
    bool pingPong = false;
    int32_t echoTail = 0;

    // output stage
    bool outputStageOn = false;
    int32_t clipMode = 0;
    double driveGain = 0.0;
    double driveMakeup = 0.0;
    double contactsAmount = 0.0;
    double glitchProbability = 0.0;
    double dropoutProbability = 0.0;
    double dropoutGain = 1.0;
    double frozenSample[2] {};
    int32_t glitchSamplesLeft = 0;
    int32_t glitchBit = 0;
    int32_t dropoutSamplesLeft = 0;
    int32_t dropoutFreezes = 0;
    alignas (16) double dcInput[2] {};
    alignas (16) double dcOutput[2] {};
    double dcCoefficient = 0.0;
    double outputGain = 0.0;
    double mixCurrent = 0.0;
    double mixTarget = 0.0;

    // The per-run values that the sample loop multiplies pairs by, each in
    // both lanes; copied from the values above after every recomputation.
    struct PairedValues
    {
        Twin alias;
        Twin quirk;
        Twin chipEnvAttack;
        Twin chipEnvRelease;
        Twin chipCentre;
        Twin chipGateThreshold;
        Twin chipGateAttack;
        Twin chipGateRelease;
        Twin chipTone;
        Twin chipWet;
        Twin chipDry;
        Twin echoTone;
        Twin echoHighpass;
        Twin echoDegrade;
        Twin echoFeedback;
        Twin echoSend;
        Twin driveGain;
        Twin driveMakeup;
        Twin dcCoefficient;
        Twin outputGain;
    };
    PairedValues paired;

    // scheduling
    int32_t updateCounter = 0;
    double lastBeatPosition = 0.0;

    // meters: the owner reads publishedMeters and clears metersFresh after
    // each process call
    MeterAccumulator accumulator;
    MeterSnapshot publishedMeters;
    bool metersFresh = false;

    // Stage steps, public so that tests can drive one stage alone.
    double crushChannel (int channel, double x, bool tick);
    double quantise (double x, double levels, double dither);
    void applyBadContacts (double& left, double& right);

private:
    // Inputs of the last derived-value computation: when a glide has settled
    // and nothing moved, the derived values (pow, exp, filter designs) would
    // come out bit for bit the same, so the update skips them.
    struct DerivedInputs
    {
        double targets[parameterCount];
        double currents[parameterCount];
        double sampleRate;
        double bpm;
        double echoSize; // a double: no padding bytes for the bitwise compare
        double smoothing;
    };
    DerivedInputs derivedFrom {};
    bool derivedValid = false;
    // The last update found every value sanitised and settled, and changed none.
    bool lastUpdateSettled = false;

    DerivedInputs currentInputs() const;
    bool derivedInputsUnchanged();
    void sanitiseParameters();
    void updateCrusherValues (bool snap);
    void updateChipValues();
    void updateNoiseValues();
    void updateEchoValues();
    void updateOutputValues (bool snap);
    void pairValues();
    void addUpdateToMeters();

    void prepareDetector();
    void prepareNoise();
    void prepareSpeaker();
    void pairKeyFilters (int32_t mode);

    // Per-sample stages, in the order process runs them; x is (left, right).
    double filterHatAndKey (double mono);
    void detectHits (double mono, int sampleIndex, double beatPosition, double beatsPerSample);
    double nextNoiseSample (double mono);
    bool advanceHoldClock();
    Pair crush (Pair x, bool tick);
    Pair runChipVoice (Pair x);
    Pair runEcho (Pair x);
    Pair runDacStage (Pair x);
    Pair runDcBlocker (Pair x);
    Pair runOutput (Pair x, Pair dry);
    void accumulateMeters (Pair dry, Pair out);

    double holdValue (ChannelState& c, double v);
    double home8Codec (ChannelState& c, double v);
    double super16Codec (ChannelState& c, double v);
    double disc32Codec (ChannelState& c, double v);
    void publishMeters();
};
