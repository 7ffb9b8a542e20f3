#pragma once

#include "audition/stretch/RealFft.h"
#include "audition/stretch/StretchWindow.h"

#include <complex>
#include <cstddef>
#include <vector>

// Short-time Fourier transform stage of the stretcher: per-channel input ring,
// analysis and synthesis windows, one spectrum per channel, the overlap-add
// output ring and the window sums that normalise every output sample. It knows
// nothing of time-stretching; the driver decides when input is written, when a
// channel is analysed or synthesised, and how much output is read. Sizes and
// channels passed in are the driver's to keep in range.
class StretchStft
{
public:
    // Plans the real transform of fftSize (even, at least the block length).
    void resize (size_t fftSize);
    // Sizes the rings, windows, spectra and frame buffer: the input ring holds
    // the analysed channels, the output ring the synthesised ones, and there is
    // a spectrum for the larger count.
    void setLayout (size_t analysisChannels, size_t synthesisChannels, size_t blockSamples, size_t interval);
    // Builds identical analysis and synthesis windows of the given shape,
    // normalised for overlap at this interval, and their peak offsets.
    void setWindow (size_t interval, WindowShape shape = WindowShape::kaiser);
    // Empties rings and spectra; credits `weight` of the steady-state window
    // sum to frames that were never synthesised.
    void reset (float weight);

    void writeInput (size_t channel, size_t count, const float* samples);
    void advanceInput (size_t count) { inputPos = (inputPos + count) % ringLength; }
    void analyse (size_t channel, size_t offset);
    void synthesise (size_t channel);
    void readOutput (size_t channel, size_t offset, size_t count, float* destination) const;
    void advanceOutput (size_t count);
    void addOutput (size_t channel, size_t count, const float* values);
    void addWindowSum();
    void finishOutput (float strength);
    // Energy of everything the output ring would still give, each sample
    // divided by its window sum as it is read: 0 once all of it was read.
    float pendingOutputEnergy() const;

    std::complex<float>* spectrum (size_t channel) { return spectra.data() + channel * bands; }

    size_t getAnalysisChannels() const { return analysisChannels; }
    size_t getSynthesisChannels() const { return synthesisChannels; }
    size_t getFftSize() const { return fftSize; }
    size_t getBands() const { return bands; }
    size_t getBlockSamples() const { return blockSamples; }
    size_t getInterval() const { return interval; }
    size_t getRingLength() const { return ringLength; }
    size_t getInputPos() const { return inputPos; }
    size_t getOutputPos() const { return outputPos; }
    size_t getAnalysisOffset() const { return analysisOffset; }
    size_t getSynthesisOffset() const { return synthesisOffset; }
    const std::vector<float>& getWindow() const { return synthesisWindow; }
    float windowSumAt (size_t position) const { return windowSums[position]; }
    void setWindowSumAt (size_t position, float value) { windowSums[position] = value; }

private:
    RealFft fft;
    size_t inputPos = 0;
    std::vector<float> inputRing; // channel-major, ringLength per channel
    size_t outputPos = 0;
    std::vector<float> outputRing; // channel-major, blockSamples per channel
    std::vector<float> windowSums; // shared by every channel
    size_t analysisChannels = 0;
    size_t synthesisChannels = 0;
    size_t ringLength = 0;
    size_t blockSamples = 0;
    size_t fftSize = 0;
    size_t bands = 0;
    size_t interval = 0;
    std::vector<float> analysisWindow;
    std::vector<float> synthesisWindow;
    std::vector<float> frameWindowSum; // what one synthesised frame adds to the window sums
    size_t analysisOffset = 0;
    size_t synthesisOffset = 0;
    std::vector<std::complex<float>> spectra;
    std::vector<float> timeBuffer;
};
