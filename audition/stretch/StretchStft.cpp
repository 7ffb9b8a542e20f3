/*
 * Runs a windowed short-time transform per channel. Input samples go into a ring, and a block is
 * windowed, rotated so the window's peak sits at time zero, and transformed into that channel's
 * spectrum. Inverse transforms are windowed again and overlap-added into a per-channel output
 * ring. One windowSums ring, shared by all channels, accumulates each frame's product of the two
 * windows, and every read divides by it, so overlap gain is removed at read time. Calls go in
 * order: resize, then setLayout, setWindow and reset. Each frame analyses, synthesises, reads
 * relative to outputPos and releases samples with advanceOutput.
 */
#include "audition/stretch/StretchStft.h"

#include "audition/stretch/Float4.h"
#include "audition/stretch/StretchWindow.h"

#include <algorithm>

namespace
{
// A window sum that no frame has touched: reading divides 0 by it and gives 0.
constexpr float emptySum = 1e-30f;

void addTo (float* target, const float* values, size_t count)
{
    size_t i = 0;
    for (; i + 4 <= count; i += 4)
        store4 (target + i, load4 (target + i) + load4 (values + i));
    for (; i < count; ++i)
        target[i] += values[i];
}
} // namespace

// setLayout and setWindow use bands and fftSize, so this must run before them.
void StretchStft::resize (size_t size)
{
    fftSize = size;
    bands = size / 2;
    fft.plan (size);
}

void StretchStft::setLayout (size_t analysed, size_t synthesised, size_t block, size_t hop)
{
    analysisChannels = analysed;
    synthesisChannels = synthesised;
    blockSamples = block;
    interval = hop;
    ringLength = block + hop + 1;
    inputRing.assign (analysisChannels * ringLength, 0.0f);
    outputRing.assign (synthesisChannels * block, 0.0f);
    windowSums.assign (block, 0.0f);
    // Holds bands complex values per channel, enough for the larger of the two channel counts.
    spectra.assign (std::max (analysisChannels, synthesisChannels) * bands, {});
    // Must hold both the fftSize-point frame and a full block.
    timeBuffer.assign (std::max (fftSize, block), 0.0f);
    analysisWindow.assign (block, 0.0f);
    synthesisWindow.assign (block, 0.0f);
    frameWindowSum.assign (block, 0.0f);
    inputPos = 0;
    outputPos = 0;
}

// Needs resize and setLayout first, since it uses blockSamples for the window length and fftSize
// for the scale.
void StretchStft::setWindow (size_t hop, WindowShape shape)
{
    interval = hop;
    synthesisWindow.assign (blockSamples, 0.0f);
    const double overlap = static_cast<double> (blockSamples) / static_cast<double> (hop);
    if (shape == WindowShape::confinedGaussian)
        confinedGaussianWindow (synthesisWindow, overlap);
    else
        kaiserWindow (synthesisWindow, overlap);
    normaliseForOverlap (synthesisWindow, hop);
    analysisWindow = synthesisWindow;
    analysisOffset = windowPeak (analysisWindow);
    synthesisOffset = windowPeak (synthesisWindow);

    // The synthesis window times the analysis window aligned on their peaks.
    frameWindowSum.assign (blockSamples, 0.0f);
    const long n = static_cast<long> (blockSamples);
    // d shifts the analysis window so both peaks line up, and the loop keeps i and i - d inside
    // the block: n = 8, d = 2 covers i = 2..7 against analysis 0..5. With the two windows equal,
    // as just assigned, d is 0 and each entry is the squared window times fftSize.
    const long d = static_cast<long> (synthesisOffset) - static_cast<long> (analysisOffset);
    const float scale = static_cast<float> (fftSize);
    for (long i = std::max (d, 0L), end = std::min (n + d, n); i < end; ++i)
        frameWindowSum[static_cast<size_t> (i)] = analysisWindow[static_cast<size_t> (i - d)] * synthesisWindow[static_cast<size_t> (i)] * scale;
}

void StretchStft::reset (float weight)
{
    inputPos = blockSamples;
    outputPos = 0;
    std::fill (inputRing.begin(), inputRing.end(), 0.0f);
    std::fill (outputRing.begin(), outputRing.end(), 0.0f);
    std::fill (spectra.begin(), spectra.end(), std::complex<float>());
    std::fill (windowSums.begin(), windowSums.end(), 0.0f);

    addWindowSum();
    // Fold later frames back so each position holds the sum a steady stream
    // would have reached from the current frame and all earlier ones.
    for (long i = static_cast<long> (blockSamples) - static_cast<long> (interval) - 1; i >= 0; --i)
        windowSums[static_cast<size_t> (i)] += windowSums[static_cast<size_t> (i) + interval];
    for (float& sum : windowSums)
        sum = weight * sum + emptySum;

    // Clears the first interval of the rings and moves outputPos to interval.
    advanceOutput (interval);
}

// Writes at inputPos with one wrap, so count must not exceed ringLength. inputPos itself is not
// moved here.
void StretchStft::writeInput (size_t channel, size_t count, const float* samples)
{
    float* ring = inputRing.data() + channel * ringLength;
    const size_t first = std::min (count, ringLength - inputPos);
    std::copy (samples, samples + first, ring + inputPos);
    std::copy (samples + first, samples + count, ring);
}

void StretchStft::analyse (size_t channel, size_t offset)
{
    const size_t n = blockSamples;
    const size_t f = fftSize;
    const size_t a = analysisOffset;
    const float* ring = inputRing.data() + channel * ringLength;
    const float* window = analysisWindow.data();
    float* frame = timeBuffer.data();
    // The block ends offset samples before inputPos, and adding 2 * ringLength keeps the unsigned
    // difference from wrapping. With ringLength 11, inputPos 3, n 8 and offset 0, start is 6 and
    // the block is ring[6..10] followed by ring[0..2].
    const size_t start = (inputPos + 2 * ringLength - n - offset) % ringLength;

    // The window's peak goes to index 0; samples before it wrap to the end with
    // their sign inverted, which the half-bin-offset transform reads as time -m.
    // Block samples from..to-1 are source[0..]: one run on each side of the ring's wrap.
    const auto put = [&] (size_t from, size_t to, const float* source) {
        const size_t before = std::min (to, a);
        size_t j = from;
        for (; j + 4 <= before; j += 4)
            store4 (frame + f - a + j, -(load4 (window + j) * load4 (source + j - from)));
        for (; j < before; ++j)
            frame[f - a + j] = -(window[j] * source[j - from]);
        j = std::max (from, a);
        for (; j + 4 <= to; j += 4)
            store4 (frame + j - a, load4 (window + j) * load4 (source + j - from));
        for (; j < to; ++j)
            frame[j - a] = window[j] * source[j - from];
    };
    // firstRun reaches the ring's end, and the second put covers the rest from ring[0]. That
    // second run is empty when the block does not wrap.
    const size_t firstRun = std::min (n, ringLength - start);
    put (0, firstRun, ring + start);
    put (firstRun, n, ring);
    // Zero padding between the rotated head and the wrapped tail, which is non-empty only when
    // fftSize exceeds the block.
    std::fill (frame + (n - a), frame + (f - a), 0.0f);

    std::complex<float>* out = spectrum (channel);
    for (size_t s = 0, steps = fft.stepCount(); s < steps; ++s)
        fft.forwardStep (s, frame, out);
}

void StretchStft::synthesise (size_t channel)
{
    // All channels share the window sum, so only channel 0 adds this frame's share, and it must be
    // synthesised once per frame.
    if (channel == 0)
        addWindowSum();

    float* frame = timeBuffer.data();
    const std::complex<float>* in = spectrum (channel);
    for (size_t s = 0, steps = fft.stepCount(); s < steps; ++s)
        fft.inverseStep (s, in, frame);

    const size_t n = blockSamples;
    const size_t f = fftSize;
    const size_t sOff = synthesisOffset;
    float* ring = outputRing.data() + channel * n;
    const float* window = synthesisWindow.data();
    // Frame samples from..to-1 go to target[0..]: one run on each side of the ring's wrap.
    const auto add = [&] (size_t from, size_t to, float* target) {
        const size_t before = std::min (to, sOff);
        size_t j = from;
        for (; j + 4 <= before; j += 4)
            store4 (target + j - from, load4 (target + j - from) + load4 (window + j) * -load4 (frame + f - sOff + j));
        for (; j < before; ++j)
            target[j - from] += window[j] * -frame[f - sOff + j];
        j = std::max (from, sOff);
        for (; j + 4 <= to; j += 4)
            store4 (target + j - from, load4 (target + j - from) + load4 (window + j) * load4 (frame + j - sOff));
        for (; j < to; ++j)
            target[j - from] += window[j] * frame[j - sOff];
    };
    // Block position 0 lands at outputPos, so the block wraps after n - outputPos samples.
    const size_t firstRun = n - outputPos;
    add (0, firstRun, ring + outputPos);
    add (firstRun, n, ring);
}

// Returns samples from outputPos + offset divided by the accumulated window sum. Positions no
// frame reached hold 0 over emptySum and read as 0.
void StretchStft::readOutput (size_t channel, size_t offset, size_t count, float* destination) const
{
    const size_t n = blockSamples;
    const float* ring = outputRing.data() + channel * n;
    size_t q = (outputPos + offset) % n;
    // At most two runs, before and after the ring's wrap.
    for (size_t done = 0; done < count;)
    {
        const size_t run = std::min (count - done, n - q);
        size_t j = 0;
        for (; j + 4 <= run; j += 4)
            store4 (destination + done + j, load4 (ring + q + j) / load4 (windowSums.data() + q + j));
        for (; j < run; ++j)
            destination[done + j] = ring[q + j] / windowSums[q + j];
        q = (q + run) % n;
        done += run;
    }
}

// Consumes count samples: clears them in every channel and resets their sums to emptySum, so later
// frames accumulate there from zero.
void StretchStft::advanceOutput (size_t count)
{
    const size_t n = blockSamples;
    // At most two runs, before and after the ring's wrap.
    for (size_t done = 0; done < count;)
    {
        const size_t run = std::min (count - done, n - outputPos);
        for (size_t c = 0; c < synthesisChannels; ++c)
            std::fill_n (outputRing.data() + c * n + outputPos, run, 0.0f);
        std::fill_n (windowSums.data() + outputPos, run, emptySum);
        outputPos = (outputPos + run) % n;
        done += run;
    }
}

// Scaling by the current window sum means readOutput's division gives back the added values
// unchanged on top of what was there. At most one block is added.
void StretchStft::addOutput (size_t channel, size_t count, const float* values)
{
    const size_t n = blockSamples;
    float* ring = outputRing.data() + channel * n;
    size_t q = outputPos;
    for (size_t j = 0, m = std::min (count, n); j < m; ++j)
    {
        ring[q] += windowSums[q] * values[j];
        if (++q == n)
            q = 0;
    }
}

// Adds one frame's window product aligned at outputPos, split at the ring's end in the same way as
// synthesise.
void StretchStft::addWindowSum()
{
    const size_t firstRun = blockSamples - outputPos;
    addTo (windowSums.data() + outputPos, frameWindowSum.data(), firstRun);
    addTo (windowSums.data(), frameWindowSum.data() + firstRun, blockSamples - firstRun);
}

// Raises each sum toward the largest sum seen so far, walking from outputPos through the block.
// Strength 0 leaves the sums unchanged, and 1 turns them into a running maximum. Sums 0.2, 1.0,
// 0.5 with strength 0.5 become 0.2, 1.0, 0.75, which lowers the later output there.
void StretchStft::finishOutput (float strength)
{
    float running = 0.0f;
    size_t q = outputPos;
    for (size_t j = 0; j < blockSamples; ++j)
    {
        running = std::max (running, windowSums[q]);
        windowSums[q] += (running - windowSums[q]) * strength;
        if (++q == blockSamples)
            q = 0;
    }
}

// Sum of squares of every normalised sample still in the output ring across all synthesis
// channels, including positions past the next read.
float StretchStft::pendingOutputEnergy() const
{
    float energy = 0.0f;
    for (size_t c = 0; c < synthesisChannels; ++c)
    {
        const float* ring = outputRing.data() + c * blockSamples;
        for (size_t q = 0; q < blockSamples; ++q)
        {
            const float x = ring[q] / windowSums[q];
            energy += x * x;
        }
    }
    return energy;
}
