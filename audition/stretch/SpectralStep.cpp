// The phase vocoder at the heart of the stretcher: output magnitudes follow the
// input energies, output phases come from a magnitude-weighted sum of
// horizontal predictions (each band from its own previous output) and vertical
// ones (each band from its neighbours in the same interval, VerticalStep.cpp).
// Stereo stays coherent because the loudest channel of a band is built first
// and the others follow it through the input's inter-channel phase difference.

#include "audition/stretch/LoopStretcher.h"

#include "audition/stretch/SpectralMath.h"

#include <algorithm>
#include <cmath>

using namespace spectral;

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
    rotationRe.resize (bands);
    rotationIm.resize (bands);
    for (size_t k = 0; k < bands; ++k)
    {
        rotationRe[k] = phasor.real();
        rotationIm[k] = phasor.imag();
        phasor = mul (phasor, advance);
    }
}

void LoopStretcher::rotateBands (size_t channel)
{
    StretchBands& b = channelBands;
    const size_t from = at (channel, 0);
    float *prevRe = b.prevInputRe.data() + from, *prevIm = b.prevInputIm.data() + from;
    float *outRe = b.outputRe.data() + from, *outIm = b.outputIm.data() + from;
    size_t k = 0;
    for (; k + 4 <= bands; k += 4)
    {
        const Complex4 rotation = load (rotationRe.data() + k, rotationIm.data() + k);
        store (prevRe + k, prevIm + k, mul (load (prevRe + k, prevIm + k), rotation));
        store (outRe + k, outIm + k, mul (load (outRe + k, outIm + k), rotation));
    }
    for (; k < bands; ++k)
    {
        const Complex rotation { rotationRe[k], rotationIm[k] };
        const Complex prev = mul (Complex { prevRe[k], prevIm[k] }, rotation);
        const Complex out = mul (Complex { outRe[k], outIm[k] }, rotation);
        prevRe[k] = prev.real();
        prevIm[k] = prev.imag();
        outRe[k] = out.real();
        outIm[k] = out.imag();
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
                const size_t i = at (c, k);
                channelBands.inputEnergy[i] = norm (channelBands.input (i));
                bandEnergy[k] += channelBands.inputEnergy[i];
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
    {
        StretchBands& b = channelBands;
        const size_t count = b.inputRe.size();
        size_t i = 0;
        for (; i + 4 <= count; i += 4)
            store4 (b.inputEnergy.data() + i, norm (load (b.inputRe.data() + i, b.inputIm.data() + i)));
        for (; i < count; ++i)
            b.inputEnergy[i] = norm (b.input (i));
    }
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
            formantEnvelope[k] += channelBands.inputEnergy[at (c, k)];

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
            channelBands.inputEnergy[at (c, k)] *= gain;
    }
}

Complex LoopStretcher::interpolateBin (size_t channel, int bin, float fraction) const
{
    const long count = static_cast<long> (bands);
    const auto input = [&] (long k) {
        return k >= 0 && k < count ? channelBands.input (at (channel, static_cast<size_t> (k))) : Complex {};
    };
    const Complex low = input (bin), high = input (bin + 1L);
    return low + scale (high - low, fraction);
}

void LoopStretcher::predictHorizontal (size_t channel)
{
    StretchBands& b = channelBands;
    BandPredictions& pred = predictions;
    const size_t from = at (channel, 0);
    if (! mapFrequencies)
    {
        // With the identity map every band reads its own input, so the target
        // energy and value are the band's own. The previous output is advanced
        // by the input's phase change, weighted by magnitude.
        float* energy = pred.energy.data() + from;
        const float* inputEnergy = b.inputEnergy.data() + from;
        const float *inRe = b.inputRe.data() + from, *inIm = b.inputIm.data() + from;
        const float *prevRe = b.prevInputRe.data() + from, *prevIm = b.prevInputIm.data() + from;
        float *outRe = b.outputRe.data() + from, *outIm = b.outputIm.data() + from;
        std::copy (inRe, inRe + bands, pred.valueRe.data() + from);
        std::copy (inIm, inIm + bands, pred.valueIm.data() + from);
        size_t k = 0;
        for (; k + 4 <= bands; k += 4)
        {
            const Float4 oldEnergy = load4 (energy + k), newEnergy = load4 (inputEnergy + k);
            store4 (energy + k, newEnergy);
            // std::max's choice: the first unless it is less than the second.
            const Float4 divisor = (newEnergy < oldEnergy ? oldEnergy : newEnergy) + splat4 (tiny);
            const Complex4 advanced = mulConj (mul (load (outRe + k, outIm + k), load (inRe + k, inIm + k)),
                                               load (prevRe + k, prevIm + k));
            store (outRe + k, outIm + k, { advanced.re / divisor, advanced.im / divisor });
        }
        for (; k < bands; ++k)
        {
            const float oldEnergy = energy[k];
            energy[k] = inputEnergy[k];
            const float divisor = std::max (energy[k], oldEnergy) + tiny;
            const Complex advanced = mulConj (mul (Complex { outRe[k], outIm[k] }, Complex { inRe[k], inIm[k] }), Complex { prevRe[k], prevIm[k] });
            outRe[k] = advanced.real() / divisor;
            outIm[k] = advanced.imag() / divisor;
        }
        return;
    }

    const long count = static_cast<long> (bands);
    const float turn = static_cast<float> (2.0 * M_PI) * static_cast<float> (stft.getInterval()) / static_cast<float> (stft.getFftSize());
    const auto energyAt = [&] (long j) { return j >= 0 && j < count ? b.inputEnergy[from + static_cast<size_t> (j)] : 0.0f; };
    const auto previousAt = [&] (long j) { return j >= 0 && j < count ? b.prevInput (from + static_cast<size_t> (j)) : Complex {}; };
    for (size_t k = 0; k < bands; ++k)
    {
        const MapEntry entry = frequencyMap[k];
        const float whole = std::floor (std::clamp (entry.inputBin, -2.0f, static_cast<float> (count) + 1.0f));
        const long j = static_cast<long> (whole);
        const float fraction = entry.inputBin - whole;

        const size_t i = from + k;
        const float oldEnergy = pred.energy[i];
        const float e0 = energyAt (j), e1 = energyAt (j + 1);
        pred.energy[i] = std::max (entry.ratio, 0.0f) * (e0 + (e1 - e0) * fraction);
        const Complex value = interpolateBin (channel, static_cast<int> (j), fraction);
        pred.valueRe[i] = value.real();
        pred.valueIm[i] = value.imag();
        // The two previous values were each advanced by their own band's
        // centre; turned to the phase the fractional position gains before
        // they are mixed, or a tone between bands drifts off its frequency.
        const Complex p0 = mul (previousAt (j), { std::cos (turn * fraction), std::sin (turn * fraction) });
        const Complex p1 = mul (previousAt (j + 1), { std::cos (turn * (fraction - 1.0f)), std::sin (turn * (fraction - 1.0f)) });
        const Complex previous = p0 + scale (p1 - p0, fraction);

        const float divisor = std::max (pred.energy[i], oldEnergy) + tiny;
        const Complex advanced = mulConj (mul (b.output (i), value), previous);
        b.setOutput (i, { advanced.real() / divisor, advanced.imag() / divisor });
    }
}

float LoopStretcher::drawShift (float tf)
{
    // 24 random bits: uniform in [4 - tf, tf), centred on 2.
    const float u = static_cast<float> (static_cast<uint32_t> (rng()) >> 8) * (1.0f / 16777216.0f);
    return (4.0f - tf) + (2.0f * tf - 4.0f) * u;
}

void LoopStretcher::keepInput()
{
    StretchBands& b = channelBands;
    std::copy (b.inputRe.begin(), b.inputRe.end(), b.prevInputRe.begin());
    std::copy (b.inputIm.begin(), b.inputIm.end(), b.prevInputIm.begin());
}
