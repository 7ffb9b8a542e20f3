#pragma once

// The whole signal path of the effect, in double precision. The owner calls
// in from one thread at a time; prepare is the only call that allocates.

#include "engine/Biquad.h"
#include "engine/ChannelState.h"
#include "engine/DelayLine.h"
#include "engine/DetectorBand.h"
#include "engine/MeterSnapshot.h"
#include "engine/ParameterTable.h"

#include <cstdint>

class CrusherEngine
{
public:
    CrusherEngine();

    // Sets the rate, restores every default, sizes the echo lines and
    // computes the rate-dependent coefficients. Refuses (false, state kept) a
    // rate that is not finite or outside 8000..768000 Hz, or echo memory that
    // cannot be had.
    bool prepare(double newSampleRate);

    // Clears all signal state; parameters and coefficients stay.
    void reset();

    // Moves current values toward targets and recomputes every derived value.
    void updateParameters(bool snap);

    // inL/inR are not read when inputHasSignal is false (they may be null).
    // Processing in place is allowed.
    void process(const float* inL, const float* inR, float* outL, float* outR, int numSamples,
                 double beatPosition, double hostBpm, bool inputHasSignal);

    void designLowpass(Biquad& filter, double cutoffHz, double q) const;
    void designHighpass(Biquad& filter, double cutoffHz, double q) const;

    // One draw of the engine's xorshift64* generator, in [0, 1).
    double nextUniform();

    // frame
    double sampleRate;
    double smoothingCoefficient;
    double bpm;

    // parameters: plain values by parameter index; the owner writes targets
    // (and current values of stepped parameters)
    double targetValues[parameterCount];
    double currentValues[parameterCount];

    // random; never 0
    uint64_t rngState;

    // per channel
    ChannelState channels[2];

    // crusher filters
    Biquad antiAliasFilters[2][2];
    Biquad reconFilters[2][2];
    Biquad speakerFilters[2][3];

    // detector: kick, snare, hat
    DetectorBand detectorBands[3];

    // noise
    Biquad noiseKeyFilters[3][2];
    double noiseKeyEnvelope;
    double noiseKeyAttack;
    double noiseKeyDecay;
    double fullBandEnvelope;
    double fullBandAttack;
    double fullBandRelease;
    int32_t noiseRegister;
    double noiseClockPhase;
    double noiseBit;
    double noiseClockStep;
    bool noiseShortMode;
    int32_t noiseKeyMode;
    double noiseLevel;

    // crusher values
    int32_t consoleIndex;
    int32_t reconMode;
    int32_t lastReconMode;
    int32_t lastConsoleIndex;
    bool crushEnabled;
    double effectiveBits;
    double effectiveRate;
    double quantLevels;
    double holdPhase;
    double holdStep;
    double aliasAmount;
    double ditherAmount;
    double quirkAmount;
    double lastFilterCutoff;

    // chip values
    double chipAmount;
    double chipDryGain;
    double chipToneCoefficient;
    double chipGateThreshold;
    double chipEnvAttack;
    double chipEnvRelease;
    double chipGateAttack;
    double chipGateRelease;
    int32_t dutyIndex;
    int32_t octaveIndex;

    // echo
    DelayLine echoLines[2];
    double echoSend;
    double echoDelaySamples;
    double echoFeedback;
    double echoToneCoefficient;
    double echoHighpassCoefficient;
    double echoDegrade;
    double echoDegradeLevels;
    double echoDegradeStep;
    double echoDegradePhase;
    double echoHeld[2];
    double echoToneState[2];
    double echoHighpassState[2];
    bool pingPong;
    int32_t echoTail;

    // output stage
    bool outputStageOn;
    int32_t clipMode;
    double driveGain;
    double driveMakeup;
    double contactsAmount;
    double glitchProbability;
    double dropoutProbability;
    double dropoutGain;
    double frozenSample[2];
    int32_t glitchSamplesLeft;
    int32_t glitchBit;
    int32_t dropoutSamplesLeft;
    int32_t dropoutFreezes;
    double dcInput[2];
    double dcOutput[2];
    double dcCoefficient;
    double outputGain;
    double mixCurrent;
    double mixTarget;

    // scheduling
    int32_t updateCounter;
    double lastBeatPosition;

    // meters: the owner reads publishedMeters and clears metersFresh after
    // each process call
    MeterAccumulator accumulator;
    MeterSnapshot publishedMeters;
    bool metersFresh;

    // Stage steps, public so that tests can drive one stage alone.
    double crushChannel(int channel, double x, bool tick);
    double quantise(double x, double levels, double dither);
    void applyBadContacts(double& left, double& right);

private:
    void sanitiseParameters();
    void updateCrusherValues(bool snap);
    void updateChipValues();
    void updateNoiseValues();
    void updateEchoValues();
    void updateOutputValues(bool snap);
    void addUpdateToMeters();

    void prepareDetector();
    void prepareNoise();
    void prepareSpeaker();

    void detectHits(double mono, double beat);
    double nextNoiseSample(double mono);
    bool advanceHoldClock();
    double home8Codec(ChannelState& c, double v);
    double super16Codec(ChannelState& c, double v);
    double disc32Codec(ChannelState& c, double v);
    void runChipVoice(double& left, double& right);
    double chipVoiceChannel(ChannelState& c, double x);
    void runEcho(double& left, double& right);
    void runDacStage(double& left, double& right);
    void runDcBlocker(double& left, double& right);
    void runOutput(double& left, double& right, double dryL, double dryR);
    void accumulateMeters(double dryL, double dryR, double outL, double outR);
    void publishMeters();
};
