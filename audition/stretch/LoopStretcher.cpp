/*
 * Drives a phase-vocoder stretcher over an STFT helper. Input is sanitised and written into the
 * stft's input ring. Whenever a hop's worth of output has been read, startInterval analyses the
 * input at the current position, runs the spectral steps through processSpectrum and synthesises a
 * new hop into the output ring. processFrom spaces those interval starts evenly over a call's
 * input, so the ratio of input samples to output samples in a call sets the stretch. configure
 * sizes the stft and every per-band array; seek, process and flush then share the interval
 * counters, the silence state and both rings.
 */
#include "audition/stretch/LoopStretcher.h"

#include "audition/stretch/Float4.h"
#include "audition/stretch/SeedSource.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

namespace
{
constexpr int maxBlockSamples = 1 << 20; // far beyond 0.12 s at any real rate
// If the summed squares over all channels and samples of a call fall below this, the call counts
// as silence.
constexpr float silenceEnergy = 1e-15f;
constexpr float resetWeight = 0.1f;

// Outside input may hold NaN, infinity or values so large that the spectral
// products overflow single precision; either would poison every later frame
// through the carried phases. The limit lies 120 dB above full scale.
constexpr float maxMagnitude = 1e6f;

// Example: 3e7 becomes 1e6, while -inf and NaN become 0.
inline float sanitise (float x)
{
    return std::isfinite (x) ? std::clamp (x, -maxMagnitude, maxMagnitude) : 0.0f;
}

inline float readSample (const float* const* inputs, size_t channel, int index)
{
    // A null inputs array reads as silence, which is how flush feeds zeros through processFrom.
    return inputs == nullptr ? 0.0f : sanitise (inputs[channel][index]);
}

// sanitise() of every sample, four at a time.
void sanitiseInto (const float* from, size_t count, float* to)
{
    const Float4 low = splat4 (-maxMagnitude), high = splat4 (maxMagnitude), zero = splat4 (0.0f);
    size_t i = 0;
    for (; i + 4 <= count; i += 4)
    {
        const Float4 x = load4 (from + i);
        // NaN fails both compares and so passes through the clamp unchanged; the select below then
        // replaces it, and infinities, with zero.
        const Float4 clamped = x < low ? low : (high < x ? high : x);
        // x - x is 0 exactly when x is finite.
        store4 (to + i, (x - x) == zero ? clamped : zero);
    }
    for (; i < count; ++i)
        to[i] = sanitise (from[i]);
}

// Interleaved complex values to split real and imaginary parts, and back.
void splitSpectrum (const std::complex<float>* spectrum, size_t count, float* re, float* im)
{
    // std::complex<float> is required to store its real part and then its imaginary part
    // contiguously, so the array can be read as plain floats.
    const float* x = reinterpret_cast<const float*> (spectrum);
    size_t k = 0;
    for (; k + 4 <= count; k += 4)
    {
        const Float4 a = load4 (x + 2 * k), b = load4 (x + 2 * k + 4);
        // a holds bins k and k+1 and b holds bins k+2 and k+3, as real and imaginary pairs; the
        // even lanes collect the real parts and the odd lanes the imaginary parts.
        store4 (re + k, __builtin_shufflevector (a, b, 0, 2, 4, 6));
        store4 (im + k, __builtin_shufflevector (a, b, 1, 3, 5, 7));
    }
    for (; k < count; ++k)
    {
        re[k] = spectrum[k].real();
        im[k] = spectrum[k].imag();
    }
}

void joinSpectrum (const float* re, const float* im, size_t count, std::complex<float>* spectrum)
{
    float* x = reinterpret_cast<float*> (spectrum);
    size_t k = 0;
    for (; k + 4 <= count; k += 4)
    {
        const Float4 r = load4 (re + k), i = load4 (im + k);
        // The inverse interleave writes r0 i0 r1 i1, then r2 i2 r3 i3.
        store4 (x + 2 * k, __builtin_shufflevector (r, i, 0, 4, 1, 5));
        store4 (x + 2 * k + 4, __builtin_shufflevector (r, i, 2, 6, 3, 7));
    }
    for (; k < count; ++k)
        spectrum[k] = { re[k], im[k] };
}

// Rounds the block up to 4 * p * m, where quarter is the block divided by four and rounded up, p
// is a power of two (at least 16 once quarter exceeds it) with m = ceil(quarter / p) no more than
// 8, and an m of 7 becomes 8. Block 1000 gives quarter 250, p = 32, m = 8 and 1024; block 300
// gives quarter 75, p = 16, m = 5 and 320.
size_t fftSizeFor (size_t block)
{
    const size_t quarter = ((block + 1) / 2 + 1) / 2;
    size_t p = 1;
    while (p < quarter && p < 16)
        p *= 2;
    while (8 * p < quarter)
        p *= 2;
    size_t m = (quarter + p - 1) / p;
    if (m == 7)
        m = 8;
    return 4 * p * m;
}
} // namespace

LoopStretcher::LoopStretcher()
    : rng (nonDeterministicSeed())
{
    stft.resize (0);
}

// Out-of-range arguments are clamped rather than refused: at least one channel, a block of 1 to
// 2^20 samples, and an interval of 1 to block. Every per-band array is sized from the band count
// that the resized stft reports, and the frequency map starts with band k mapped to k with weight
// 1.
void LoopStretcher::configure (int channelCount, int blockSamples, int interval, WindowShape shape)
{
    channels = static_cast<size_t> (std::max (channelCount, 1));
    const size_t block = static_cast<size_t> (std::clamp (blockSamples, 1, maxBlockSamples));
    const size_t hop = static_cast<size_t> (std::clamp (interval, 1, static_cast<int> (block)));

    stft.resize (fftSizeFor (block));
    bands = stft.getBands();
    stft.setLayout (channels, channels, block, hop);
    stft.setWindow (hop, shape);
    stft.reset (resetWeight);

    channelBands.assign (channels * bands);
    spectralPeaks.assign (bands / 2 + 1, SpectralPeak {});
    peakCount = 0;
    bandEnergy.assign (bands, 0.0f);
    smoothedEnergy.assign (bands, 0.0f);
    frequencyMap.resize (bands);
    for (size_t k = 0; k < bands; ++k)
        frequencyMap[k] = { static_cast<float> (k), 1.0f };
    predictions.assign (channels * bands);
    formantEnvelope.assign (bands + 2, 0.0f);
    for (auto* part : { &nearRe, &nearIm, &wideRe, &wideIm })
        part->assign (channels * bands, 0.0f);
    for (auto* part : { &upperRe, &upperIm, &upperWideRe, &upperWideIm })
        part->assign (bands, 0.0f);
    leader.assign (bands, 0);
    prepareRotation();

    resetIntervalState();

    // tmpBuffer holds block + hop samples, the most that moveInput, copySeekInput or flush ever
    // stages at once.
    tmpBuffer.assign (block + hop, 0.0f);
    const size_t latency = static_cast<size_t> (outputLatency());
    // One latency-long pre-roll per channel, used by seek and reached through seekChannels.
    seekBuffer.assign (latency * channels, 0.0f);
    seekChannels.resize (channels);
    for (size_t c = 0; c < channels; ++c)
        seekChannels[c] = seekBuffer.data() + c * latency;
}

int LoopStretcher::inputLatency() const
{
    return static_cast<int> (stft.getBlockSamples() - stft.getAnalysisOffset());
}

int LoopStretcher::outputLatency() const
{
    return static_cast<int> (stft.getSynthesisOffset());
}

void LoopStretcher::resetIntervalState()
{
    // An all-ones count is never below the hop, so the next processFrom starts an interval on its
    // first output sample.
    intervalOutputCount = ~uint64_t { 0 };
    newSpectrum = false;
    reanalysePrevious = false;
    mapFrequencies = false;
    shiftFormants = false;
    timeFactor = 0.0f;
}

void LoopStretcher::setFrequencyMultiplier (float multiplier)
{
    // A non-finite or non-positive value is ignored and the previous setting stays;
    // setTonalityLimit and setFormants work the same way.
    if (std::isfinite (multiplier) && multiplier > 0.0f)
        frequencyMultiplier = multiplier;
}

void LoopStretcher::setTonalityLimit (float limit)
{
    if (std::isfinite (limit) && limit > 0.0f)
        tonalityLimit = limit;
}

void LoopStretcher::setCustomFrequencyMap (std::function<float (float)> map)
{
    customFrequencyMap = std::move (map);
}

float LoopStretcher::mapFrequency (float frequency) const
{
    if (customFrequencyMap)
    {
        // A map that answers nonsense leaves the frequency where it was.
        const float mapped = customFrequencyMap (frequency);
        return std::isfinite (mapped) ? mapped : frequency;
    }
    // Below the limit a frequency is multiplied; above it, the frequency is shifted by as much as
    // the limit itself moved, so spacing above the limit is kept. With limit 0.25 and multiplier
    // 2, 0.1 maps to 0.2 and 0.4 maps to 0.65.
    return frequency > tonalityLimit ? frequency + (frequencyMultiplier - 1.0f) * tonalityLimit
                                     : frequencyMultiplier * frequency;
}

void LoopStretcher::setFormants (float multiplier, bool compensation)
{
    if (std::isfinite (multiplier) && multiplier > 0.0f)
    {
        formantMultiplier = multiplier;
        inverseFormantMultiplier = 1.0f / multiplier;
    }
    formantCompensation = compensation;
}

void LoopStretcher::setFormantBaseFrequency (float frequency)
{
    if (std::isfinite (frequency))
        formantBaseFrequency = frequency;
}

void LoopStretcher::clearBands()
{
    channelBands.clear();
}

// Restarts at a new point: the state is cleared, up to inputLatency samples prime the analysis
// ring, the rest is processed into a latency-long pre-roll, and that pre-roll is reversed, negated
// and added to the output ring.
void LoopStretcher::seek (const float* const* inputs, int inputSamples)
{
    if (channels == 0)
        return;
    inputSamples = std::max (inputSamples, 0);

    stft.reset (resetWeight);
    prevInputIndex = -1;
    clearBands();
    silenceCounter = 0;
    didSeek = false;
    resetIntervalState();
    fundamentalSum = 0.0f;
    fundamentalWeight = 0.0f;

    const int latency = outputLatency();
    const int first = std::min (inputSamples, inputLatency());
    const int rest = inputSamples - first;
    // The rate is the input the pre-roll consumes per output sample: 512 remaining samples over a
    // latency of 256 give 2.
    copySeekInput (inputs, first, static_cast<double> (static_cast<float> (rest) / static_cast<float> (latency)));

    std::fill (seekBuffer.begin(), seekBuffer.end(), 0.0f);
    // Processing starts at index first, right after the samples that primed the ring.
    processFrom (inputs, first, rest, seekChannels.data(), 0, latency);

    // The pre-roll, mirrored in time and sign about the start point, fades the
    // first output in the way the stream before the start would have.
    for (size_t c = 0; c < channels; ++c)
    {
        float* pre = seekChannels[c];
        for (int i = 0; i < latency; ++i)
            pre[i] = -pre[i];
        std::reverse (pre, pre + latency);
        stft.addOutput (c, static_cast<size_t> (latency), pre);
    }
}

void LoopStretcher::copySeekInput (const float* const* inputs, int count, double rate)
{
    // Only the last block + hop samples of the count reach the ring, right-aligned after zeros;
    // with count 100 and length 1152 they land at offsets 1052 to 1151.
    const size_t length = stft.getBlockSamples() + stft.getInterval();
    std::fill (tmpBuffer.begin(), tmpBuffer.begin() + static_cast<long> (length), 0.0f);
    const int start = std::max (0, count - static_cast<int> (length));
    const size_t copied = static_cast<size_t> (count - start);
    float energy = 0.0f;
    for (size_t c = 0; c < channels; ++c)
    {
        float* tail = tmpBuffer.data() + (length - copied);
        for (size_t i = 0; i < copied; ++i)
        {
            const float x = readSample (inputs, c, start + static_cast<int> (i));
            tail[i] = x;
            energy += x * x;
        }
        stft.writeInput (c, length, tmpBuffer.data());
    }
    stft.advanceInput (length);

    // Non-silent priming ends any silence run, so the next call takes the spectral path.
    if (energy >= silenceEnergy)
    {
        silenceCounter = 0;
        silenceFirst = true;
    }
    didSeek = true;
    const double hop = static_cast<double> (stft.getInterval());
    // With hop 128 and rate 2 the first factor is 0.5; when hop * rate is at most 1, for example
    // with no input left after priming, it is the hop itself.
    seekTimeFactor = hop * rate > 1.0 ? static_cast<float> (1.0 / rate) : static_cast<float> (hop);
}

void LoopStretcher::process (const float* const* inputs, int inputSamples, float* const* outputs, int outputSamples)
{
    processFrom (inputs, 0, inputSamples, outputs, 0, outputSamples);
}

// count samples from inputStart + from pass through sanitiseInto into tmpBuffer and then into each
// channel's input ring, or zeros when inputs is null. count must not exceed block + hop, the size
// of tmpBuffer, and both callers keep to that.
void LoopStretcher::moveInput (const float* const* inputs, int inputStart, int from, int count)
{
    if (count <= 0)
        return;
    for (size_t c = 0; c < channels; ++c)
    {
        if (inputs == nullptr)
            std::fill_n (tmpBuffer.begin(), count, 0.0f);
        else
            sanitiseInto (inputs[c] + inputStart + from, static_cast<size_t> (count), tmpBuffer.data());
        stft.writeInput (c, static_cast<size_t> (count), tmpBuffer.data());
    }
    stft.advanceInput (static_cast<size_t> (count));
}

// Measures the input energy first to choose between the silence shortcut and the spectral path. On
// the spectral path, output is read in runs that end on hop boundaries, and each boundary starts
// an interval at the input index proportional to the output position. With 256 inputs, 512
// outputs, hop 128 and a fresh count, intervals start at outputs 0, 128, 256 and 384, at input
// indices 0, 64, 128 and 192.
void LoopStretcher::processFrom (const float* const* inputs, int inputStart, int inputSamples,
                                 float* const* outputs, int outputStart, int outputSamples)
{
    if (channels == 0)
        return;
    inputSamples = std::max (inputSamples, 0);
    outputSamples = std::max (outputSamples, 0);

    float energy = 0.0f;
    for (size_t c = 0; c < channels; ++c)
        for (int i = 0; i < inputSamples; ++i)
        {
            const float x = readSample (inputs, c, inputStart + i);
            energy += x * x;
        }

    if (energy < silenceEnergy)
    {
        // The shortcut holds the output ring where it is, so it waits until
        // the ring has given out all it still held: output that is due before
        // the silence would otherwise be held back and played inside it, or
        // after it. Once the shortcut runs the ring stays empty.
        const bool longSilence = silenceCounter >= 2 * static_cast<uint64_t> (stft.getBlockSamples());
        // With a block of 1024, the shortcut needs 2048 silent samples first.
        if (longSilence && (! silenceFirst || stft.pendingOutputEnergy() < silenceEnergy))
        {
            if (silenceFirst)
            {
                silenceFirst = false;
                resetIntervalState();
                clearBands();
            }
            for (size_t c = 0; c < channels; ++c)
                for (int i = 0; i < outputSamples; ++i)
                    outputs[c][outputStart + i] = inputSamples == 0 ? 0.0f : readSample (inputs, c, inputStart + i % inputSamples);
            // The input still enters the ring, so analysis resumes on current samples when sound
            // returns.
            copyRemainingInput (inputs, inputStart, inputSamples, 0);
            return;
        }
        silenceCounter += static_cast<uint64_t> (inputSamples);
    }
    else
    {
        silenceFirst = true;
        silenceCounter = 0;
    }

    int written = 0;
    const size_t hop = stft.getInterval();
    const float inCount = static_cast<float> (inputSamples);
    const float outCount = static_cast<float> (outputSamples);
    for (int n = 0; n < outputSamples;)
    {
        if (intervalOutputCount >= hop)
        {
            // Kept inside this call's input whatever the counts, so rounding can
            // never step past the caller's buffers.
            float index = std::round (static_cast<float> (n) * inCount / outCount);
            // The lower bound keeps interval starts non-decreasing within a call, so input already
            // moved into the ring is not moved again.
            index = std::clamp (index, static_cast<float> (written), inCount);
            startInterval (inputs, inputStart, static_cast<int> (index), written);
        }
        // Up to the next interval start nothing is added to the ring.
        const int run = static_cast<int> (std::min<uint64_t> (static_cast<uint64_t> (outputSamples - n), hop - intervalOutputCount));
        for (size_t c = 0; c < channels; ++c)
            stft.readOutput (c, 0, static_cast<size_t> (run), outputs[c] + outputStart + n);
        stft.advanceOutput (static_cast<size_t> (run));
        intervalOutputCount += static_cast<uint64_t> (run);
        n += run;
    }

    // Input after the last interval start is written too, so the ring stays in step with the
    // caller's stream.
    copyRemainingInput (inputs, inputStart, inputSamples, written);
    // prevInputIndex is kept relative to the next call's input: an interval at index 192 of a
    // 256-sample call leaves -64, so a next interval at index 64 is a step of 128.
    prevInputIndex -= inputSamples;
}

void LoopStretcher::copyRemainingInput (const float* const* inputs, int inputStart, int inputSamples, int written)
{
    // Older input would be overwritten in the ring anyway.
    const int count = std::min (inputSamples - written, static_cast<int> (stft.getBlockSamples() + stft.getInterval()));
    moveInput (inputs, inputStart, inputSamples - count, count);
}

// Moves input up to inputIndex into the ring, decides from the input step what to analyse, runs
// the spectral steps and synthesises one hop per channel into the output ring.
void LoopStretcher::startInterval (const float* const* inputs, int inputStart, int inputIndex, int& written)
{
    intervalOutputCount = 0;
    const int64_t inputStep = inputIndex - prevInputIndex;
    prevInputIndex = inputIndex;

    const int maxMove = static_cast<int> (stft.getBlockSamples() + stft.getInterval());
    const int count = std::min (inputIndex - written, maxMove);
    moveInput (inputs, inputStart, inputIndex - count, count);
    written = inputIndex;

    const int64_t hop = static_cast<int64_t> (stft.getInterval());
    // A step of zero or a backward step reuses the last analysis. After a seek, or when the step
    // differs from the hop by more than one sample, the frame one hop earlier is analysed again
    // into prevInput as well.
    newSpectrum = didSeek || inputStep > 0;
    if (newSpectrum)
        reanalysePrevious = didSeek || std::abs (inputStep - hop) > 1;
    // Hop over input step: a hop of 128 with a step of 64 gives 2, and a zero or negative step
    // counts as a step of 1.
    timeFactor = didSeek ? seekTimeFactor
                         : static_cast<float> (hop) / static_cast<float> (std::max<int64_t> (1, inputStep));
    didSeek = false;
    mapFrequencies = static_cast<bool> (customFrequencyMap) || frequencyMultiplier != 1.0f;
    shiftFormants = formantMultiplier != 1.0f || (formantCompensation && mapFrequencies);
    // The step count grows with the work enabled: 2 channels with a new spectrum, frequency
    // mapping and formant shift give 2 + 9 + 3 + 4 + 3 = 21.
    spectralSteps = channels + 9 + (newSpectrum ? channels + 1 : 0) + (mapFrequencies ? 4 : 0) + (shiftFormants ? 3 : 0);

    // The earlier frame is analysed first, and each analysis is split out of stft.spectrum before
    // the next one.
    if (newSpectrum && reanalysePrevious)
        for (size_t c = 0; c < channels; ++c)
        {
            stft.analyse (c, stft.getInterval());
            splitSpectrum (stft.spectrum (c), bands, channelBands.prevInputRe.data() + at (c, 0),
                           channelBands.prevInputIm.data() + at (c, 0));
        }
    if (newSpectrum)
        for (size_t c = 0; c < channels; ++c)
        {
            stft.analyse (c, 0);
            splitSpectrum (stft.spectrum (c), bands, channelBands.inputRe.data() + at (c, 0),
                           channelBands.inputIm.data() + at (c, 0));
        }

    for (size_t step = 0; step < spectralSteps; ++step)
        processSpectrum (step);

    // Each channel's output bands are interleaved back into its stft spectrum and synthesised into
    // the output ring.
    for (size_t c = 0; c < channels; ++c)
    {
        joinSpectrum (channelBands.outputRe.data() + at (c, 0), channelBands.outputIm.data() + at (c, 0), bands,
                      stft.spectrum (c));
        stft.synthesise (c);
    }
}

// Ends the stream. All but the last hop of the requested output runs through processFrom on zero
// input, at playbackRate input samples per output sample. The last hop is read after finishOutput,
// and what lies beyond it is subtracted from the tail in reverse order. With 1000 samples, hop 256
// and rate 1, 744 samples come from processFrom and 256 from the ring.
void LoopStretcher::flush (float* const* outputs, int outputSamples, float playbackRate)
{
    if (channels == 0)
        return;
    outputSamples = std::max (outputSamples, 0);
    const int hop = static_cast<int> (stft.getInterval());
    const int extra = outputSamples - hop;
    const int prefix = std::max (extra, 0);

    if (prefix > 0)
    {
        float inputCount = std::trunc (static_cast<float> (prefix) * playbackRate);
        // This also turns a NaN from a non-finite rate into 0, and the cap keeps the int
        // conversion in range.
        if (! (inputCount >= 0.0f))
            inputCount = 0.0f;
        inputCount = std::min (inputCount, static_cast<float> (INT_MAX / 2));
        processFrom (nullptr, 0, static_cast<int> (inputCount), outputs, 0, prefix);
    }

    // With no more than one hop requested, the whole output comes from the ring.
    const size_t count = static_cast<size_t> (extra > 0 ? hop : outputSamples);
    stft.finishOutput (1.0f);
    for (size_t c = 0; c < channels; ++c)
    {
        float* out = outputs[c];
        stft.readOutput (c, 0, count, tmpBuffer.data());
        std::copy (tmpBuffer.begin(), tmpBuffer.begin() + static_cast<long> (count), out + prefix);
        // What would follow the end is folded back onto it, mirrored in time and sign.
        stft.readOutput (c, count, count, tmpBuffer.data());
        for (size_t j = 0; j < count; ++j)
            out[static_cast<size_t> (outputSamples) - 1 - j] -= tmpBuffer[j];
    }

    // The stft and the carried output and previous-input spectra are cleared afterwards, so a
    // later call starts from silence.
    stft.reset (resetWeight);
    for (auto* part : { &channelBands.outputRe, &channelBands.outputIm, &channelBands.prevInputRe, &channelBands.prevInputIm })
        std::fill (part->begin(), part->end(), 0.0f);
}
