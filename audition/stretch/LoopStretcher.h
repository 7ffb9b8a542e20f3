#pragma once

#include "audition/stretch/StretchBands.h"
#include "audition/stretch/StretchStft.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

// Spectral (STFT) time-stretcher: changes the duration of multichannel audio
// without changing its pitch. Output is produced in intervals of `interval`
// samples; at the start of each interval the input consumed so far is moved
// into the STFT, analysed, turned into the interval's output spectrum by a
// phase vocoder (processSpectrum) and overlap-added into the output ring.
//
// One thread at a time; configure() allocates, nothing else does.
// Call order: configure, seek, process (any number of times), flush.
class LoopStretcher
{
public:
    LoopStretcher();
    // Holds pointers into its own buffers.
    LoopStretcher (const LoopStretcher&) = delete;
    LoopStretcher& operator= (const LoopStretcher&) = delete;

    // Block length and interval in samples; channel counts below 1 become 1,
    // the block is kept within [1, 2^20] and the interval within [1, block].
    void configure (int channels, int blockSamples, int interval, WindowShape shape = WindowShape::kaiser);

    // Frequency map. Below the tonality limit frequencies (fractions of the
    // sample rate) are scaled by the multiplier, above it only shifted; a
    // custom map replaces both. The defaults (1, 0.5, none) leave pitch alone.
    // Values that are not finite and positive are ignored.
    void setFrequencyMultiplier (float multiplier);
    void setTonalityLimit (float limit);
    void setCustomFrequencyMap (std::function<float (float)> map);
    float mapFrequency (float frequency) const;

    // Formant correction: scales the spectral envelope by `multiplier`; with
    // `compensation` the envelope also stays where it was before the frequency
    // map. The fundamental that sets the envelope's smoothing is estimated
    // unless a base frequency above 0 (a fraction of the sample rate) is given.
    void setFormants (float multiplier, bool compensation);
    void setFormantBaseFrequency (float frequency);

    // Primes the stretcher with the start of the input before any output.
    void seek (const float* const* inputs, int inputSamples);

    // Consumes inputSamples per channel and writes outputSamples per channel.
    // Non-finite input samples are read as 0, magnitudes above 1e6 as 1e6,
    // negative counts as 0.
    void process (const float* const* inputs, int inputSamples, float* const* outputs, int outputSamples);

    // Writes the last outputSamples per channel without new input, running on
    // into silence at playbackRate input samples per output sample.
    void flush (float* const* outputs, int outputSamples, float playbackRate);

    int inputLatency() const;
    int outputLatency() const;
    int blockSamples() const { return static_cast<int> (stft.getBlockSamples()); }
    int intervalSamples() const { return static_cast<int> (stft.getInterval()); }
    // Output samples before the next interval starts; 0 when the next output starts one.
    int outputsToNextInterval() const
    {
        const uint64_t hop = stft.getInterval();
        return intervalOutputCount >= hop ? 0 : static_cast<int> (hop - intervalOutputCount);
    }

    // Makes the random phase draws reproducible. By default the generator is
    // seeded once from a non-deterministic source.
    void setSeed (uint32_t seed) { rng.seed (seed); }

    // One step of the current interval's spectral work (numbered from 0).
    void processSpectrum (size_t step);

    const StretchStft& stftView() const { return stft; }

private:
    void processFrom (const float* const* inputs, int inputStart, int inputSamples,
                      float* const* outputs, int outputStart, int outputSamples);
    void copySeekInput (const float* const* inputs, int count, double rate);
    void moveInput (const float* const* inputs, int inputStart, int from, int count);
    void copyRemainingInput (const float* const* inputs, int inputStart, int inputSamples, int written);
    void startInterval (const float* const* inputs, int inputStart, int inputIndex, int& written);
    void resetIntervalState();
    void clearBands();

    // Spectral step groups.
    void prepareRotation();
    void rotateBands (size_t channel);
    void analyseMap (size_t part);
    void mapBands();
    void buildFormantEnvelope();
    void smoothFormantEnvelope();
    void shiftBandFormants();
    void predictHorizontal (size_t channel);
    void predictVertical (size_t eighth);
    void predictVerticalBandByBand (size_t eighth, float tf, size_t overlap);
    void prepareVerticalSteady (float shift, size_t overlap);
    void chainVerticalSteady (size_t begin, size_t end, size_t overlap);
    void followLeaders();
    size_t loudestChannel (size_t k) const;
    std::complex<float> followingOutput (size_t channel, size_t k, std::complex<float> leading, size_t leader) const;
    void setVerticalOutputs (size_t k, size_t leader, std::complex<float> sum);
    void keepInput();
    std::complex<float> interpolateBin (size_t channel, int bin, float fraction) const;
    float drawShift (float tf);

    // Index of band k of a channel in the band arrays.
    size_t at (size_t channel, size_t k) const { return channel * bands + k; }

    uint64_t intervalOutputCount = ~uint64_t { 0 };
    bool newSpectrum = false;
    bool reanalysePrevious = false;
    bool mapFrequencies = false;
    bool shiftFormants = false;
    float timeFactor = 0.0f;
    uint64_t silenceCounter = 0;
    bool silenceFirst = true;
    float frequencyMultiplier = 1.0f;
    float tonalityLimit = 0.5f;
    std::function<float (float)> customFrequencyMap;
    bool formantCompensation = false;
    float formantMultiplier = 1.0f;
    float inverseFormantMultiplier = 1.0f;

    StretchStft stft;
    std::vector<float> tmpBuffer;
    std::vector<float> seekBuffer;    // channel after channel, outputLatency each
    std::vector<float*> seekChannels; // into seekBuffer
    size_t channels = 0;
    size_t bands = 0;
    int64_t prevInputIndex = -1; // counted from the start of the current call's input
    bool didSeek = false;
    float seekTimeFactor = 1.0f;

    StretchBands channelBands;
    std::vector<SpectralPeak> spectralPeaks; // capacity bands / 2 + 1, `peakCount` in use
    size_t peakCount = 0;
    std::vector<float> bandEnergy;
    std::vector<float> smoothedEnergy;
    std::vector<MapEntry> frequencyMap;
    BandPredictions predictions;
    std::vector<float> rotationRe, rotationIm; // per band, the phase turn of one interval
    // The vertical step of two channels or fewer without a frequency map or
    // random shifts, worked out before the bands are chained: per channel and
    // band the input times the conjugate of the input one shift below (near)
    // and O shifts below (wide); per band its loudest channel, and that
    // channel's two terms from the bands above, which still hold the
    // horizontal step's values.
    std::vector<float> nearRe, nearIm, wideRe, wideIm;
    std::vector<unsigned char> leader;
    std::vector<float> upperRe, upperIm, upperWideRe, upperWideIm;
    std::mt19937 rng;
    uint64_t spectralSteps = 0;
    float smoothingCarry = 0.0f;
    float fundamentalSum = 0.0f;
    float fundamentalWeight = 0.0f;
    float fundamentalBins = 0.0f;
    std::vector<float> formantEnvelope; // bands + 2; the two extra entries stay 0
    float formantBaseFrequency = 0.0f;
};
