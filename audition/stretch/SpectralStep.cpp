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
} // namespace

void LoopStretcher::processSpectrum (size_t step)
{
    // Groups in order: rotation (per channel, new spectrum only), map, horizontal
    // (per channel), vertical (eight slices of the band range), keep (new spectrum only).
    if (newSpectrum)
    {
        if (step < channels)
            return rotateBands (step);
        step -= channels;
    }
    if (step == 0)
        return mapBands();
    step -= 1;
    if (step < channels)
        return predictHorizontal (step);
    step -= channels;
    if (step < 8)
        return predictVertical (step);
    step -= 8;
    if (newSpectrum && step == 0)
        keepInput();
}

void LoopStretcher::rotateBands (size_t channel)
{
    // Advance band k by the phase a sinusoid at its centre, (k + 1/2) / F,
    // gains over one interval.
    const float f = static_cast<float> (stft.getFftSize());
    const float hop = static_cast<float> (stft.getInterval());
    const float twoPi = static_cast<float> (2.0 * M_PI);
    const float start = twoPi * (0.5f / f) * hop;
    const float delta = twoPi * (1.5f / f - 0.5f / f) * hop;
    Complex phasor { std::cos (start), std::sin (start) };
    const Complex advance { std::cos (delta), std::sin (delta) };
    StretchBand* b = channelBands.data() + channel * bands;
    for (size_t k = 0; k < bands; ++k)
    {
        b[k].prevInput = mul (b[k].prevInput, phasor);
        b[k].output = mul (b[k].output, phasor);
        phasor = mul (phasor, advance);
    }
}

void LoopStretcher::mapBands()
{
    // The frequency map is the identity: time is stretched, pitch is left alone.
    for (StretchBand& b : channelBands)
        b.inputEnergy = norm (b.input);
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
    // With the identity map every band reads its own input, so the target
    // energy and value are the band's own.
    StretchBand* b = channelBands.data() + channel * bands;
    BandPrediction* pred = predictions.data() + channel * bands;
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
    const float tf = std::max (0.5f, timeFactor);
    const bool randomise = tf > 2.0f;

    const size_t begin = bands * eighth / 8;
    const size_t end = bands * (eighth + 1) / 8;
    for (size_t k = begin; k < end; ++k)
    {
        size_t loudest = 0;
        for (size_t c = 1; c < channels; ++c)
            if (prediction (c, k).energy > prediction (loudest, k).energy)
                loudest = c;

        const size_t r = loudest;
        auto value = [&] (size_t x) { return predictions[r * bands + x].value; };
        auto out = [&] (size_t x) { return channelBands[r * bands + x].output; };
        auto inputAt = [&] (float y) {
            const float whole = std::floor (y);
            return interpolateBin (r, static_cast<int> (whole), y - whole);
        };
        auto pos = [] (size_t x) { return static_cast<float> (x); };

        Complex sum {};
        if (k > 0)
        {
            const float t = randomise ? drawShift (tf) : tf;
            sum += mul (out (k - 1), mulConj (value (k), inputAt (pos (k) - t)));
            if (k >= overlap)
                sum += mul (out (k - overlap), mulConj (value (k), inputAt (pos (k) - static_cast<float> (overlap) * t)));
        }
        if (k + 1 < bands)
        {
            const float t = randomise ? drawShift (tf) : tf;
            sum += mulConj (out (k + 1), mulConj (value (k + 1), inputAt (pos (k + 1) - t)));
            if (k + overlap < bands)
                sum += mulConj (out (k + overlap),
                                mulConj (value (k + overlap), inputAt (pos (k + overlap) - static_cast<float> (overlap) * t)));
        }

        float divisor = norm (sum);
        if (divisor <= tiny)
        {
            sum = value (k);
            divisor = norm (sum) + tiny;
        }
        const Complex lead = scale (sum, std::sqrt (prediction (r, k).energy / divisor));
        band (r, k).output = lead;

        for (size_t c = 0; c < channels; ++c)
        {
            if (c == r)
                continue;
            const BandPrediction& other = prediction (c, k);
            Complex q = mulConj (mul (lead, other.value), value (k));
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
