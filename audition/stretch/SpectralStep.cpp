// The phase vocoder at the heart of the stretcher: output magnitudes follow the
// input energies, output phases come from a magnitude-weighted sum of
// horizontal predictions (each band from its own previous output) and vertical
// ones (each band from its neighbours in the same interval). Stereo stays
// coherent because the loudest channel of a band is built first and the others
// follow it through the input's inter-channel phase difference.

#include "audition/stretch/LoopStretcher.h"

#include <algorithm>
#include <cmath>

namespace
{
using Complex = std::complex<float>;

constexpr float tiny = 1e-15f;

// Written out so that no library fallback for NaN operands runs per band.
inline Complex mul (Complex a, Complex b)
{
    return { a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real() };
}

// a * conj(b)
inline Complex mulConj (Complex a, Complex b)
{
    return { a.real() * b.real() + a.imag() * b.imag(), a.imag() * b.real() - a.real() * b.imag() };
}

inline float norm (Complex a)
{
    return a.real() * a.real() + a.imag() * a.imag();
}

inline Complex scale (Complex a, float s)
{
    return { a.real() * s, a.imag() * s };
}

// The input of fractional bin y, linear between bins; bins outside the range
// read as 0.
inline Complex inputAt (const StretchBand* b, long count, float y)
{
    if (y >= 0.0f && y < static_cast<float> (count - 1))
    {
        // Truncation is the floor here, and cheaper.
        const long bin = static_cast<long> (y);
        const float fraction = y - static_cast<float> (bin);
        return b[bin].input + scale (b[bin + 1].input - b[bin].input, fraction);
    }
    // Far outside the range both neighbours are 0 anyway; clamping keeps the
    // conversion to an integer defined.
    const float whole = std::floor (std::clamp (y, -2.0f, static_cast<float> (count) + 1.0f));
    const long bin = static_cast<long> (whole);
    const float fraction = y - whole;
    const Complex low = (bin >= 0 && bin < count) ? b[bin].input : Complex {};
    const Complex high = (bin + 1 >= 0 && bin + 1 < count) ? b[bin + 1].input : Complex {};
    return low + scale (high - low, fraction);
}
} // namespace

void LoopStretcher::processSpectrum (size_t step)
{
    // Groups in order: rotation (per channel, new spectrum only), map analysis
    // (4, map only), map, formants (3, formant shift only), horizontal (per
    // channel), vertical (eight slices of the band range), keep (new spectrum only).
    if (newSpectrum)
    {
        if (step < channels)
            return rotateBands (step);
        step -= channels;
    }
    if (mapFrequencies)
    {
        if (step < 4)
            return analyseMap (step);
        step -= 4;
    }
    if (step == 0)
        return mapBands();
    step -= 1;
    if (shiftFormants)
    {
        if (step == 0)
            return buildFormantEnvelope();
        if (step == 1)
            return smoothFormantEnvelope();
        if (step == 2)
            return shiftBandFormants();
        step -= 3;
    }
    if (step < channels)
        return predictHorizontal (step);
    step -= channels;
    if (step < 8)
        return predictVertical (step);
    step -= 8;
    if (newSpectrum && step == 0)
        keepInput();
}

void LoopStretcher::prepareRotation()
{
    // Band k advances by the phase a sinusoid at its centre, (k + 1/2) / F,
    // gains over one interval.
    const float f = static_cast<float> (stft.getFftSize());
    const float hop = static_cast<float> (stft.getInterval());
    const float twoPi = static_cast<float> (2.0 * M_PI);
    const float start = twoPi * (0.5f / f) * hop;
    const float delta = twoPi * (1.5f / f - 0.5f / f) * hop;
    Complex phasor { std::cos (start), std::sin (start) };
    const Complex advance { std::cos (delta), std::sin (delta) };
    bandRotation.resize (bands);
    for (size_t k = 0; k < bands; ++k)
    {
        bandRotation[k] = phasor;
        phasor = mul (phasor, advance);
    }
}

void LoopStretcher::rotateBands (size_t channel)
{
    StretchBand* b = channelBands.data() + channel * bands;
    const Complex* rotation = bandRotation.data();
    for (size_t k = 0; k < bands; ++k)
    {
        b[k].prevInput = mul (b[k].prevInput, rotation[k]);
        b[k].output = mul (b[k].output, rotation[k]);
    }
}

void LoopStretcher::analyseMap (size_t part)
{
    const float f = static_cast<float> (stft.getFftSize());
    if (part == 0)
    {
        std::fill (bandEnergy.begin(), bandEnergy.end(), 0.0f);
        for (size_t c = 0; c < channels; ++c)
            for (size_t k = 0; k < bands; ++k)
            {
                StretchBand& b = band (c, k);
                b.inputEnergy = norm (b.input);
                bandEnergy[k] += b.inputEnergy;
            }
        smoothedEnergy = bandEnergy;
        smoothingCarry = 0.0f;
        return;
    }
    if (part < 3)
    {
        // A two-way one-pole smoother about half an overlap wide.
        const float g = 1.0f / (0.5f * f / static_cast<float> (stft.getInterval()) + 1.0f);
        float carry = smoothingCarry;
        for (size_t k = bands; k-- > 0;)
        {
            carry += (smoothedEnergy[k] - carry) * g;
            smoothedEnergy[k] = carry;
        }
        for (size_t k = 0; k < bands; ++k)
        {
            carry += (smoothedEnergy[k] - carry) * g;
            smoothedEnergy[k] = carry;
        }
        smoothingCarry = carry;
        return;
    }

    // Each run of bands above the smoothed energy is one peak at the run's
    // energy-weighted centre; the band that ends a run is passed over.
    peakCount = 0;
    for (size_t k = 0; k < bands; ++k)
    {
        if (! (bandEnergy[k] > smoothedEnergy[k]))
            continue;
        float weighted = 0.0f, total = 0.0f;
        for (; k < bands && bandEnergy[k] > smoothedEnergy[k]; ++k)
        {
            weighted += static_cast<float> (k) * bandEnergy[k];
            total += bandEnergy[k];
        }
        if (peakCount == spectralPeaks.size())
            break;
        SpectralPeak& peak = spectralPeaks[peakCount++];
        peak.inputBin = weighted / total;
        peak.outputBin = f * mapFrequency ((peak.inputBin + 0.5f) / f) - 0.5f;
    }
}

void LoopStretcher::mapBands()
{
    if (! mapFrequencies)
        for (StretchBand& b : channelBands)
            b.inputEnergy = norm (b.input);
    if (! mapFrequencies || peakCount == 0)
    {
        for (size_t k = 0; k < bands; ++k)
            frequencyMap[k] = { static_cast<float> (k), 1.0f };
        return;
    }

    // Between peaks the offset from output to input bin moves along a smooth
    // step, so each peak keeps its shape and the bands between follow.
    const long count = static_cast<long> (bands);
    const float limit = static_cast<float> (count);
    const auto firstAbove = [limit] (float x) { return static_cast<long> (std::ceil (std::clamp (x, -1.0f, limit))); };
    const SpectralPeak* peaks = spectralPeaks.data();

    const SpectralPeak& first = peaks[0];
    for (long k = 0, end = std::min (firstAbove (first.outputBin), count); k < end; ++k)
        frequencyMap[static_cast<size_t> (k)] = { static_cast<float> (k) + first.inputBin - first.outputBin, 1.0f };
    for (size_t j = 1; j < peakCount; ++j)
    {
        const SpectralPeak& a = peaks[j - 1];
        const SpectralPeak& b = peaks[j];
        const float span = b.outputBin - a.outputBin;
        const float offset = a.inputBin - a.outputBin;
        const float d = (b.inputBin - b.outputBin) - offset;
        for (long k = std::max (firstAbove (a.outputBin), 0L), end = std::min (firstAbove (b.outputBin), count); k < end; ++k)
        {
            const float u = (static_cast<float> (k) - a.outputBin) / span;
            frequencyMap[static_cast<size_t> (k)] = { static_cast<float> (k) + offset + d * u * u * (3.0f - 2.0f * u),
                                                      1.0f + 6.0f * u * (1.0f - u) * d / span };
        }
    }
    const SpectralPeak& last = peaks[peakCount - 1];
    for (long k = std::max (static_cast<long> (std::trunc (std::clamp (last.outputBin, -1.0f, limit))), 0L); k < count; ++k)
        frequencyMap[static_cast<size_t> (k)] = { static_cast<float> (k) + last.inputBin - last.outputBin, 1.0f };
}

void LoopStretcher::buildFormantEnvelope()
{
    std::fill (formantEnvelope.begin(), formantEnvelope.end(), 0.0f);
    for (size_t c = 0; c < channels; ++c)
        for (size_t k = 0; k < bands; ++k)
            formantEnvelope[k] += band (c, k).inputEnergy;

    const float f = static_cast<float> (stft.getFftSize());
    fundamentalBins = f * formantBaseFrequency - 0.5f;
    if (formantBaseFrequency > 0.0f)
        return;

    // The fundamental from the three strongest local maxima: a strong second
    // or third one at a plausible distance makes the distance the fundamental.
    const float* env = formantEnvelope.data();
    size_t t1 = 0, t2 = 0, t3 = 0;
    for (size_t k = 1; k + 1 < bands; ++k)
    {
        if (! (env[k - 1] <= env[k] && env[k + 1] < env[k]))
            continue;
        if (env[k] > env[t1])
        {
            t3 = t2;
            t2 = t1;
            t1 = k;
        }
        else if (env[k] > env[t2])
        {
            t3 = t2;
            t2 = k;
        }
        else if (env[k] > env[t3])
            t3 = k;
    }
    const float top = env[t1];
    const auto reduce = [&t1] (size_t other) {
        const size_t d = t1 > other ? t1 - other : other - t1;
        if (d > t1 / 8 && d < 7 * t1 / 8)
            t1 %= d;
    };
    if (static_cast<double> (env[t2]) > 0.1 * static_cast<double> (top))
    {
        reduce (t2);
        if (static_cast<double> (env[t3]) > 0.01 * static_cast<double> (top))
            reduce (t3);
    }
    fundamentalSum += (static_cast<float> (t1) * top - fundamentalSum) * 0.25f;
    fundamentalWeight += (top - fundamentalWeight) * 0.25f;
    fundamentalBins = fundamentalSum / (fundamentalWeight + 1e-30f);
}

void LoopStretcher::smoothFormantEnvelope()
{
    // Peak hold then valley hold, each four passes, about half a fundamental
    // wide. A fundamental under one bin (none found, or silence) is taken as
    // one bin: the decay would otherwise be 0 and its reciprocal infinite.
    const float fundamental = std::max (fundamentalBins, 1.0f);
    const float h = 1.0f - 1.0f / (0.5f * fundamental + 1.0f);
    float* env = formantEnvelope.data();
    float carry = 0.0f;
    const auto passes = [&] (auto step) {
        for (int pass = 0; pass < 4; ++pass)
        {
            if (pass % 2 == 0)
                for (size_t k = bands; k-- > 0;)
                    step (env[k]);
            else
                for (size_t k = 0; k < bands; ++k)
                    step (env[k]);
        }
    };
    passes ([&] (float& value) { carry = std::max (carry * h, value); value = carry; });
    const float rise = 1.0f / h;
    passes ([&] (float& value) { carry = std::min (carry * rise, value); value = carry; });
}

void LoopStretcher::shiftBandFormants()
{
    const float f = static_cast<float> (stft.getFftSize());
    const float* env = formantEnvelope.data();
    for (size_t k = 0; k < bands; ++k)
    {
        float frequency = (static_cast<float> (k) + 0.5f) / f;
        if (formantCompensation)
            frequency = mapFrequency (frequency);
        const float scaled = frequency * inverseFormantMultiplier;
        const float g = scaled > tonalityLimit ? frequency + (1.0f - formantMultiplier) * tonalityLimit : scaled;
        const float x = f * g - 0.5f;
        float v = 0.0f;
        if (x >= 0.0f)
        {
            const float at = std::min (static_cast<float> (bands), x);
            const size_t i = static_cast<size_t> (at);
            v = env[i] + (env[i + 1] - env[i]) * (at - static_cast<float> (i));
        }
        const float gain = v / (env[k] + 1e-30f);
        for (size_t c = 0; c < channels; ++c)
            band (c, k).inputEnergy *= gain;
    }
}

Complex LoopStretcher::interpolateBin (size_t channel, int bin, float fraction) const
{
    const StretchBand* b = channelBands.data() + channel * bands;
    const long count = static_cast<long> (bands);
    if (bin >= 0 && bin + 1 < count)
        return b[bin].input + scale (b[bin + 1].input - b[bin].input, fraction);
    const Complex low = (bin >= 0 && bin < count) ? b[bin].input : Complex {};
    const Complex high = (bin + 1 >= 0 && bin + 1 < count) ? b[bin + 1].input : Complex {};
    return low + scale (high - low, fraction);
}

void LoopStretcher::predictHorizontal (size_t channel)
{
    StretchBand* b = channelBands.data() + channel * bands;
    BandPrediction* pred = predictions.data() + channel * bands;
    if (! mapFrequencies)
    {
        // With the identity map every band reads its own input, so the target
        // energy and value are the band's own.
        for (size_t k = 0; k < bands; ++k)
        {
            const float oldEnergy = pred[k].energy;
            pred[k].energy = b[k].inputEnergy;
            pred[k].value = b[k].input;

            // The previous output advanced by the input's phase change, weighted by magnitude.
            const float divisor = std::max (pred[k].energy, oldEnergy) + tiny;
            const Complex advanced = mulConj (mul (b[k].output, pred[k].value), b[k].prevInput);
            b[k].output = { advanced.real() / divisor, advanced.imag() / divisor };
        }
        return;
    }

    const long count = static_cast<long> (bands);
    const float turn = static_cast<float> (2.0 * M_PI) * static_cast<float> (stft.getInterval()) / static_cast<float> (stft.getFftSize());
    const auto energyAt = [&] (long j) { return j >= 0 && j < count ? b[j].inputEnergy : 0.0f; };
    const auto previousAt = [&] (long j) { return j >= 0 && j < count ? b[j].prevInput : Complex {}; };
    for (size_t k = 0; k < bands; ++k)
    {
        const MapEntry entry = frequencyMap[k];
        const float whole = std::floor (std::clamp (entry.inputBin, -2.0f, static_cast<float> (count) + 1.0f));
        const long j = static_cast<long> (whole);
        const float fraction = entry.inputBin - whole;

        const float oldEnergy = pred[k].energy;
        const float e0 = energyAt (j), e1 = energyAt (j + 1);
        pred[k].energy = std::max (entry.ratio, 0.0f) * (e0 + (e1 - e0) * fraction);
        pred[k].value = interpolateBin (channel, static_cast<int> (j), fraction);
        // The two previous values were each advanced by their own band's
        // centre; turned to the phase the fractional position gains before
        // they are mixed, or a tone between bands drifts off its frequency.
        const Complex p0 = mul (previousAt (j), { std::cos (turn * fraction), std::sin (turn * fraction) });
        const Complex p1 = mul (previousAt (j + 1), { std::cos (turn * (fraction - 1.0f)), std::sin (turn * (fraction - 1.0f)) });
        const Complex previous = p0 + scale (p1 - p0, fraction);

        const float divisor = std::max (pred[k].energy, oldEnergy) + tiny;
        const Complex advanced = mulConj (mul (b[k].output, pred[k].value), previous);
        b[k].output = { advanced.real() / divisor, advanced.imag() / divisor };
    }
}

float LoopStretcher::drawShift (float tf)
{
    // 24 random bits: uniform in [4 - tf, tf), centred on 2.
    const float u = static_cast<float> (static_cast<uint32_t> (rng()) >> 8) * (1.0f / 16777216.0f);
    return (4.0f - tf) + (2.0f * tf - 4.0f) * u;
}

void LoopStretcher::predictVertical (size_t eighth)
{
    const float f = static_cast<float> (stft.getFftSize());
    const float hop = static_cast<float> (stft.getInterval());
    const size_t overlap = static_cast<size_t> (std::lround (f / hop));
    const float wideFactor = static_cast<float> (overlap);
    const float tf = std::max (0.5f, timeFactor);
    const bool randomise = tf > 2.0f;
    const long count = static_cast<long> (bands);
    const MapEntry* map = frequencyMap.data();
    const bool mapped = mapFrequencies;

    const size_t begin = bands * eighth / 8;
    const size_t end = bands * (eighth + 1) / 8;
    for (size_t k = begin; k < end; ++k)
    {
        size_t r = 0;
        for (size_t c = 1; c < channels; ++c)
            if (predictions[c * bands + k].energy > predictions[r * bands + k].energy)
                r = c;

        const BandPrediction* value = predictions.data() + r * bands;
        StretchBand* lead = channelBands.data() + r * bands;
        const auto pos = [map, mapped] (size_t x) { return mapped ? map[x].inputBin : static_cast<float> (x); };

        Complex sum {};
        if (k > 0)
        {
            const float t = randomise ? drawShift (tf) : tf;
            sum += mul (lead[k - 1].output, mulConj (value[k].value, inputAt (lead, count, pos (k) - t)));
            if (k >= overlap)
                sum += mul (lead[k - overlap].output,
                            mulConj (value[k].value, inputAt (lead, count, pos (k) - wideFactor * t)));
        }
        if (k + 1 < bands)
        {
            const float t = randomise ? drawShift (tf) : tf;
            sum += mulConj (lead[k + 1].output, mulConj (value[k + 1].value, inputAt (lead, count, pos (k + 1) - t)));
            if (k + overlap < bands)
                sum += mulConj (lead[k + overlap].output,
                                mulConj (value[k + overlap].value, inputAt (lead, count, pos (k + overlap) - wideFactor * t)));
        }

        float divisor = norm (sum);
        if (divisor <= tiny)
        {
            sum = value[k].value;
            divisor = norm (sum) + tiny;
        }
        const Complex leading = scale (sum, std::sqrt (value[k].energy / divisor));
        lead[k].output = leading;

        for (size_t c = 0; c < channels; ++c)
        {
            if (c == r)
                continue;
            const BandPrediction& other = predictions[c * bands + k];
            Complex q = mulConj (mul (leading, other.value), value[k].value);
            float qDivisor = norm (q);
            if (qDivisor <= tiny)
            {
                q = other.value;
                qDivisor = norm (q) + tiny;
            }
            band (c, k).output = scale (q, std::sqrt (other.energy / qDivisor));
        }
    }
}

void LoopStretcher::keepInput()
{
    for (StretchBand& b : channelBands)
        b.prevInput = b.input;
}
