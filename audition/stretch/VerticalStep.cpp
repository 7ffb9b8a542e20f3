// The vertical step of the phase vocoder: each band's output phase from the
// outputs of its neighbours one and O bands away in the same interval, the
// loudest channel of a band first and the others following it. Bands run
// upward, so the bands below already hold this interval's outputs and the
// bands above still hold the horizontal step's.

#include "audition/stretch/LoopStretcher.h"

#include "audition/stretch/SpectralMath.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>

using namespace spectral;

namespace
{
// IEEE square roots of four values, as std::sqrt gives them one at a time.
inline Float4 sqrt4 (Float4 x)
{
    return reinterpret_cast<Float4> (_mm_sqrt_ps (reinterpret_cast<__m128> (x)));
}
} // namespace

size_t LoopStretcher::loudestChannel (size_t k) const
{
    // Ties keep the lowest channel.
    size_t r = 0;
    for (size_t c = 1; c < channels; ++c)
        if (predictions.energy[at (c, k)] > predictions.energy[at (r, k)])
            r = c;
    return r;
}

// A channel other than the leader, from the leader's output through the
// input's phase difference between the two.
Complex LoopStretcher::followingOutput (size_t c, size_t k, Complex leading, size_t r) const
{
    const Complex value = predictions.value (at (c, k));
    Complex q = mulConj (mul (leading, value), predictions.value (at (r, k)));
    float divisor = norm (q);
    if (divisor <= tiny)
    {
        q = value;
        divisor = norm (q) + tiny;
    }
    return scale (q, std::sqrt (predictions.energy[at (c, k)] / divisor));
}

void LoopStretcher::setVerticalOutputs (size_t k, size_t r, Complex sum)
{
    const size_t i = at (r, k);
    float divisor = norm (sum);
    if (divisor <= tiny)
    {
        sum = predictions.value (i);
        divisor = norm (sum) + tiny;
    }
    const Complex leading = scale (sum, std::sqrt (predictions.energy[i] / divisor));
    channelBands.setOutput (i, leading);
    for (size_t c = 0; c < channels; ++c)
        if (c != r)
            channelBands.setOutput (at (c, k), followingOutput (c, k, leading, r));
}

void LoopStretcher::predictVertical (size_t eighth)
{
    const float f = static_cast<float> (stft.getFftSize());
    const float hop = static_cast<float> (stft.getInterval());
    const size_t overlap = static_cast<size_t> (std::lround (f / hop));
    const float tf = std::max (0.5f, timeFactor);
    const bool randomise = tf > 2.0f;
    if (randomise || mapFrequencies || channels > 2)
        return predictVerticalBandByBand (eighth, tf, overlap);

    // One shift for the whole interval and every value a band's own input:
    // what does not depend on this interval's outputs is worked out for all
    // bands first, four at a time, the chain through the outputs runs band by
    // band, and the channels that follow the leader are set at the end. The
    // same operations as band by band, in the same order.
    if (eighth == 0)
        prepareVerticalSteady (tf, overlap);
    chainVerticalSteady (bands * eighth / 8, bands * (eighth + 1) / 8, overlap);
    if (eighth == 7)
        followLeaders();
}

void LoopStretcher::predictVerticalBandByBand (size_t eighth, float tf, size_t overlap)
{
    const float wideFactor = static_cast<float> (overlap);
    const bool randomise = tf > 2.0f;
    const long count = static_cast<long> (bands);
    const MapEntry* map = frequencyMap.data();
    const bool mapped = mapFrequencies;
    const auto pos = [map, mapped] (size_t x) { return mapped ? map[x].inputBin : static_cast<float> (x); };

    const size_t begin = bands * eighth / 8;
    const size_t end = bands * (eighth + 1) / 8;
    for (size_t k = begin; k < end; ++k)
    {
        const size_t r = loudestChannel (k);
        const size_t lead = at (r, 0);
        const float* inRe = channelBands.inputRe.data() + lead;
        const float* inIm = channelBands.inputIm.data() + lead;
        const auto out = [&] (size_t x) { return channelBands.output (lead + x); };
        const auto value = [&] (size_t x) { return predictions.value (lead + x); };

        Complex sum {};
        if (k > 0)
        {
            const float t = randomise ? drawShift (tf) : tf;
            sum += mul (out (k - 1), mulConj (value (k), inputAt (inRe, inIm, count, pos (k) - t)));
            if (k >= overlap)
                sum += mul (out (k - overlap), mulConj (value (k), inputAt (inRe, inIm, count, pos (k) - wideFactor * t)));
        }
        if (k + 1 < bands)
        {
            const float t = randomise ? drawShift (tf) : tf;
            sum += mulConj (out (k + 1), mulConj (value (k + 1), inputAt (inRe, inIm, count, pos (k + 1) - t)));
            if (k + overlap < bands)
                sum += mulConj (out (k + overlap),
                                mulConj (value (k + overlap), inputAt (inRe, inIm, count, pos (k + overlap) - wideFactor * t)));
        }
        setVerticalOutputs (k, r, sum);
    }
}

void LoopStretcher::prepareVerticalSteady (float shift, size_t overlap)
{
    const long count = static_cast<long> (bands);
    const float wideShift = static_cast<float> (overlap) * shift;

    // Per channel and band: the input times the conjugate of the input at
    // k - s, linear between bins; four bands at once where their positions
    // lie inside the range on consecutive bins, one at a time near the ends.
    for (size_t c = 0; c < channels; ++c)
    {
        const float* re = channelBands.inputRe.data() + at (c, 0);
        const float* im = channelBands.inputIm.data() + at (c, 0);
        const auto products = [&] (float s, float* outRe, float* outIm) {
            const auto one = [&] (size_t k) {
                const Complex p = mulConj (Complex { re[k], im[k] }, inputAt (re, im, count, static_cast<float> (k) - s));
                outRe[k] = p.real();
                outIm[k] = p.imag();
            };
            // Bands whose position k - s lies inside the range: from the first
            // at or above 0 to the last below the top bin.
            size_t k = 0;
            while (k < bands && ! (static_cast<float> (k) - s >= 0.0f))
                one (k++);
            size_t inside = bands;
            while (inside > k && ! (static_cast<float> (inside - 1) - s < static_cast<float> (count - 1)))
                --inside;
            const Float4 offsets { 0.0f, 1.0f, 2.0f, 3.0f };
            const Int4 steps { 0, 1, 2, 3 };
            while (k + 4 <= inside)
            {
                const Float4 y = (splat4 (static_cast<float> (k)) + offsets) - splat4 (s);
                const Int4 bin = __builtin_convertvector(y, Int4);
                // Four positions on consecutive bins (rounding near a whole
                // shift can break the run; such bands go one at a time).
                const Int4 apart = bin != (Int4 { bin[0], bin[0], bin[0], bin[0] } + steps);
                if (_mm_movemask_ps (reinterpret_cast<__m128> (apart)) != 0)
                {
                    one (k++);
                    continue;
                }
                const Float4 fraction = y - __builtin_convertvector(bin, Float4);
                const size_t j = static_cast<size_t> (bin[0]);
                const Complex4 a = load (re + j, im + j);
                const Complex4 b = load (re + j + 1, im + j + 1);
                const Complex4 shifted { a.re + (b.re - a.re) * fraction, a.im + (b.im - a.im) * fraction };
                store (outRe + k, outIm + k, mulConj (load (re + k, im + k), shifted));
                k += 4;
            }
            while (k < bands)
                one (k++);
        };
        products (shift, nearRe.data() + at (c, 0), nearIm.data() + at (c, 0));
        products (wideShift, wideRe.data() + at (c, 0), wideIm.data() + at (c, 0));
    }

    // Per band: its loudest channel, ties keeping the lower.
    if (channels == 1)
        std::fill (leader.begin(), leader.end(), 0);
    else
        for (size_t k = 0; k < bands; ++k)
            leader[k] = predictions.energy[at (1, k)] > predictions.energy[at (0, k)] ? 1 : 0;

    // Per band: the leader's terms from the bands one and O above, whose
    // outputs are still the horizontal step's.
    const auto upper = [&] (size_t distance, const std::vector<float>& productRe, const std::vector<float>& productIm,
                            float* sumRe, float* sumIm) {
        const size_t last = bands > distance ? bands - distance : 0; // bands with a term
        const auto term = [&] (size_t c, size_t k) {
            const size_t i = at (c, k + distance);
            return mulConj (channelBands.output (i), Complex { productRe[i], productIm[i] });
        };
        size_t k = 0;
        if (channels == 2)
            for (; k + 4 <= last; k += 4)
            {
                const Int4 second = Int4 { leader[k], leader[k + 1], leader[k + 2], leader[k + 3] } != 0;
                const size_t i0 = at (0, k + distance), i1 = at (1, k + distance);
                const Complex4 out = select (second, load (channelBands.outputRe.data() + i0, channelBands.outputIm.data() + i0),
                                             load (channelBands.outputRe.data() + i1, channelBands.outputIm.data() + i1));
                const Complex4 product = select (second, load (productRe.data() + i0, productIm.data() + i0),
                                                 load (productRe.data() + i1, productIm.data() + i1));
                store (sumRe + k, sumIm + k, mulConj (out, product));
            }
        for (; k < last; ++k)
        {
            const Complex t = term (leader[k], k);
            sumRe[k] = t.real();
            sumIm[k] = t.imag();
        }
    };
    upper (1, nearRe, nearIm, upperRe.data(), upperIm.data());
    upper (overlap, wideRe, wideIm, upperWideRe.data(), upperWideIm.data());
}

void LoopStretcher::chainVerticalSteady (size_t begin, size_t end, size_t overlap)
{
    // The output a band below left for channel r: the leader's own, or for a
    // band that another channel led, what following it gives.
    const auto outputBelow = [&] (size_t r, size_t j) {
        const size_t lead = leader[j];
        const Complex leading = channelBands.output (at (lead, j));
        return lead == r ? leading : followingOutput (r, j, leading, lead);
    };
    const auto setLeading = [&] (size_t i, Complex sum) {
        float divisor = norm (sum);
        if (divisor <= tiny)
        {
            sum = predictions.value (i);
            divisor = norm (sum) + tiny;
        }
        channelBands.setOutput (i, scale (sum, std::sqrt (predictions.energy[i] / divisor)));
    };
    const auto band = [&] (size_t k) {
        const size_t r = leader[k];
        const size_t i = at (r, k);
        Complex sum {};
        if (k > 0)
        {
            sum += mul (outputBelow (r, k - 1), Complex { nearRe[i], nearIm[i] });
            if (k >= overlap)
                sum += mul (outputBelow (r, k - overlap), Complex { wideRe[i], wideIm[i] });
        }
        if (k + 1 < bands)
        {
            sum += Complex { upperRe[k], upperIm[k] };
            if (k + overlap < bands)
                sum += Complex { upperWideRe[k], upperWideIm[k] };
        }
        setLeading (i, sum);
    };

    // Bands with all four neighbours run without the range checks.
    const size_t middleBegin = std::clamp (overlap, begin, end);
    const size_t middleEnd = std::clamp (bands > overlap ? bands - overlap : 0, middleBegin, end);
    for (size_t k = begin; k < middleBegin; ++k)
        band (k);
    for (size_t k = middleBegin; k < middleEnd; ++k)
    {
        const size_t r = leader[k];
        const size_t i = at (r, k);
        Complex sum {};
        sum += mul (outputBelow (r, k - 1), Complex { nearRe[i], nearIm[i] });
        sum += mul (outputBelow (r, k - overlap), Complex { wideRe[i], wideIm[i] });
        sum += Complex { upperRe[k], upperIm[k] };
        sum += Complex { upperWideRe[k], upperWideIm[k] };
        setLeading (i, sum);
    }
    for (size_t k = middleEnd; k < end; ++k)
        band (k);
}

void LoopStretcher::followLeaders()
{
    if (channels < 2)
        return;
    StretchBands& b = channelBands;
    const BandPredictions& p = predictions;
    const size_t second = at (1, 0);
    size_t k = 0;
    for (; k + 4 <= bands; k += 4)
    {
        const Int4 firstFollows = Int4 { leader[k], leader[k + 1], leader[k + 2], leader[k + 3] } != 0;
        const Complex4 out0 = load (b.outputRe.data() + k, b.outputIm.data() + k);
        const Complex4 out1 = load (b.outputRe.data() + second + k, b.outputIm.data() + second + k);
        const Complex4 value0 = load (p.valueRe.data() + k, p.valueIm.data() + k);
        const Complex4 value1 = load (p.valueRe.data() + second + k, p.valueIm.data() + second + k);
        const Float4 energy0 = load4 (p.energy.data() + k), energy1 = load4 (p.energy.data() + second + k);

        const Complex4 leading = select (firstFollows, out0, out1);
        const Complex4 leadValue = select (firstFollows, value0, value1);
        const Complex4 value = select (firstFollows, value1, value0);
        const Float4 energy = firstFollows ? energy0 : energy1;

        Complex4 q = mulConj (mul (leading, value), leadValue);
        Float4 divisor = norm (q);
        const Int4 none = divisor <= splat4 (tiny);
        q = select (none, q, value);
        divisor = none ? norm (value) + splat4 (tiny) : divisor;
        const Complex4 following = scale (q, sqrt4 (energy / divisor));

        store (b.outputRe.data() + k, b.outputIm.data() + k, select (firstFollows, out0, following));
        store (b.outputRe.data() + second + k, b.outputIm.data() + second + k, select (firstFollows, following, out1));
    }
    for (; k < bands; ++k)
    {
        const size_t r = leader[k];
        const size_t c = 1 - r;
        b.setOutput (at (c, k), followingOutput (c, k, b.output (at (r, k)), r));
    }
}
