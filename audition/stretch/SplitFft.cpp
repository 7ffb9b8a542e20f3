/*
 * Computes complex DFTs on split real and imaginary arrays for any length m by writing m = r * p,
 * with p a power of two and r odd. Planning factors m, precomputes the twiddles and builds an
 * ordered step list, and forwardStep and inverseStep each run one step. A whole transform is
 * therefore the list run in order with the same buffers. The input is deinterleaved into scratch
 * by stride r, and each of the r subsequences gets a p-point ComplexFft into the output. Twiddles
 * and length-r butterflies then combine them in place. The inverse path differs only by conjugated
 * twiddles and roots.
 */
#include "audition/stretch/SplitFft.h"

#include "audition/stretch/FftTwiddle.h"
#include "audition/stretch/Float4.h"

namespace
{
// Splits a sequence into r decimated subsequences of length p placed end to end, so sample n*r+i
// goes to out[i*p+n]. With r = 3 and p = 2, input a0 b0 c0 a1 b1 c1 becomes a0 a1 b0 b1 c0 c1.
void deinterleaveN (const float* __restrict in, float* __restrict out, size_t r, size_t p)
{
    for (size_t i = 0; i < r; ++i)
        for (size_t n = 0; n < p; ++n)
            out[i * p + n] = in[n * r + i];
}

// The copies for the common odd factors are spelled out so that the compiler
// sees a fixed read pattern.
void deinterleave3 (const float* __restrict in, float* __restrict out, size_t p)
{
    float* __restrict o0 = out;
    float* __restrict o1 = out + p;
    float* __restrict o2 = out + 2 * p;
    size_t n = 0;
    for (; n + 4 <= p; n += 4)
    {
        // v0 = a0 b0 c0 a1, v1 = b1 c1 a2 b2, v2 = c2 a3 b3 c3; every shuffle
        // takes two lanes from each operand, which SSE does in one instruction.
        const Float4 v0 = load4 (in + 3 * n), v1 = load4 (in + 3 * n + 4), v2 = load4 (in + 3 * n + 8);
        // First pairs the needed samples from neighbouring vectors, each one duplicated (a23 = a2
        // a2 a3 a3, b01 = b0 b0 b1 b1). The second shuffle then takes one copy of each, while o0
        // takes a0 and a1 straight from v0 and c2, c3 come straight from v2.
        const Float4 a23 = __builtin_shufflevector (v1, v2, 2, 2, 5, 5);
        store4 (o0 + n, __builtin_shufflevector (v0, a23, 0, 3, 4, 6));
        const Float4 b01 = __builtin_shufflevector (v0, v1, 1, 1, 4, 4);
        const Float4 b23 = __builtin_shufflevector (v1, v2, 3, 3, 6, 6);
        store4 (o1 + n, __builtin_shufflevector (b01, b23, 0, 2, 4, 6));
        const Float4 c01 = __builtin_shufflevector (v0, v1, 2, 2, 5, 5);
        store4 (o2 + n, __builtin_shufflevector (c01, v2, 0, 2, 4, 7));
    }
    // Tail for a p that is not a multiple of 4, using the same mapping as deinterleaveN with r =
    // 3.
    for (; n < p; ++n)
    {
        o0[n] = in[3 * n];
        o1[n] = in[3 * n + 1];
        o2[n] = in[3 * n + 2];
    }
}

// Same mapping as deinterleaveN with r fixed at 5, so the inner loop has a constant trip count.
void deinterleave5 (const float* __restrict in, float* __restrict out, size_t p)
{
    for (size_t n = 0; n < p; ++n)
        for (size_t i = 0; i < 5; ++i)
            out[i * p + n] = in[5 * n + i];
}
} // namespace

void SplitFft::plan (size_t m)
{
    length = m;
    steps.clear();
    p = 1;
    r = m;
    // Zero length leaves an empty step list and empty tables, so a caller looping over stepCount
    // does nothing.
    if (m == 0)
    {
        p = 0;
        complexFft.plan (0);
        scratch.clear();
        twiddleRe.clear();
        twiddleIm.clear();
        return;
    }
    // Leaves p as the largest power of two dividing m and r as the odd rest: m = 12 gives p = 4, r
    // = 3, and m = 7 gives p = 1, r = 7.
    while (r % 2 == 0)
    {
        p *= 2;
        r /= 2;
    }

    complexFft.plan (p);
    // Holds the deinterleaved input, with subsequence i at offset i*p in each half.
    scratch.assign (2 * m, 0.0f);

    // Row i - 1 holds the factors for subsequence i at every bin d, with angle fraction d*i/m.
    // Subsequence 0 needs none, hence r - 1 rows. For m = 12, i = 2 and d = 3, the fraction is
    // 6/12.
    twiddleRe.assign ((r - 1) * p, 0.0f);
    twiddleIm.assign ((r - 1) * p, 0.0f);
    for (size_t i = 1; i < r; ++i)
        for (size_t d = 0; d < p; ++d)
            twiddleAt (twiddleAngle (static_cast<double> (d * i) / static_cast<double> (m)),
                       twiddleRe[(i - 1) * p + d], twiddleIm[(i - 1) * p + d]);

    radixRe.clear();
    radixIm.clear();
    radixWork.clear();
    // Lengths 3 and 5 use fixed constants in radix3 and radix5, so only other odd r need the table
    // of r roots and the per-column work buffer.
    if (r > 5)
    {
        radixRe.assign (r, 0.0f);
        radixIm.assign (r, 0.0f);
        for (size_t k = 0; k < r; ++k)
            twiddleAt (twiddleAngle (static_cast<double> (k) / static_cast<double> (r)), radixRe[k], radixIm[k]);
        radixWork.assign (2 * r, 0.0f);
    }

    // Pure power of two: the single step runs ComplexFft directly from input to output and never
    // touches scratch.
    if (r == 1)
    {
        steps.push_back ({ wholeTransformStep, 0 });
        return;
    }
    // The order matters: deinterleave fills scratch, the r sub-transforms write p-point spectra
    // into the output at i*p, and then the twiddle and butterfly steps work on the output in
    // place. For m = 12 this gives six steps: deinterleave3, sub-transforms at 0, 4 and 8,
    // twiddle, butterflies3.
    steps.push_back ({ r == 3 ? deinterleave3Step : r == 5 ? deinterleave5Step
                                                           : deinterleaveNStep,
                       0 });
    steps.push_back ({ firstSubTransformStep, 0 });
    // Each further sub-transform is its own step, carrying its scratch and output offset i*p.
    for (size_t i = 1; i < r; ++i)
        steps.push_back ({ subTransformStep, static_cast<uint64_t> (i * p) });
    steps.push_back ({ twiddleStep, 0 });
    steps.push_back ({ r == 3 ? butterflies3Step : r == 5 ? butterflies5Step
                                                          : butterfliesNStep,
                       0 });
}

void SplitFft::forwardStep (const FftStep& s, const float* inRe, const float* inIm, float* outRe, float* outIm)
{
    runStep<false> (s, inRe, inIm, outRe, outIm);
}

void SplitFft::inverseStep (const FftStep& s, const float* inRe, const float* inIm, float* outRe, float* outIm)
{
    runStep<true> (s, inRe, inIm, outRe, outIm);
}

// Only the whole-transform and deinterleave steps read the input pointers. Every later step works
// on scratch and the output, so the caller must pass the same output arrays to every step of one
// transform.
template <bool Inverse>
void SplitFft::runStep (const FftStep& s, const float* inRe, const float* inIm, float* outRe, float* outIm)
{
    float* scratchRe = scratch.data();
    float* scratchIm = scratch.data() + length;
    switch (s.kind)
    {
        case wholeTransformStep:
            if (Inverse)
                complexFft.inverse (p, 1, inRe, inIm, outRe, outIm, complexFft.scratchReal(), complexFft.scratchImag());
            else
                complexFft.forward (p, 1, inRe, inIm, outRe, outIm, complexFft.scratchReal(), complexFft.scratchImag());
            break;
        case deinterleave3Step:
            deinterleave3 (inRe, scratchRe, p);
            deinterleave3 (inIm, scratchIm, p);
            break;
        case deinterleave5Step:
            deinterleave5 (inRe, scratchRe, p);
            deinterleave5 (inIm, scratchIm, p);
            break;
        case deinterleaveNStep:
            deinterleaveN (inRe, scratchRe, r, p);
            deinterleaveN (inIm, scratchIm, r, p);
            break;
        case firstSubTransformStep:
            subTransformAt<Inverse> (0, outRe, outIm);
            break;
        case subTransformStep:
            subTransformAt<Inverse> (static_cast<size_t> (s.offset), outRe, outIm);
            break;
        case twiddleStep:
            if (Inverse)
                twiddleInverse (outRe, outIm);
            else
                twiddleForward (outRe, outIm);
            break;
        case butterflies3Step:
            radix3<Inverse> (outRe, outIm);
            break;
        case butterflies5Step:
            if (Inverse)
                radix5Inverse (outRe, outIm);
            else
                radix5Forward (outRe, outIm);
            break;
        case butterfliesNStep:
            if (Inverse)
                radixNInverse (outRe, outIm);
            else
                radixNForward (outRe, outIm);
            break;
        default:
            break;
    }
}

// Transforms the p values at offset in each scratch half into the same offset of the output, so
// after all r calls out[i*p + k] holds bin k of subsequence i.
template <bool Inverse>
void SplitFft::subTransformAt (size_t offset, float* outRe, float* outIm)
{
    const float* srcRe = scratch.data() + offset;
    const float* srcIm = scratch.data() + length + offset;
    if (Inverse)
        complexFft.inverse (p, 1, srcRe, srcIm, outRe + offset, outIm + offset, complexFft.scratchReal(), complexFft.scratchImag());
    else
        complexFft.forward (p, 1, srcRe, srcIm, outRe + offset, outIm + offset, complexFft.scratchReal(), complexFft.scratchImag());
}

// Multiplies out[i*p + d] for each i >= 1 by the twiddle at (i-1)*p + d. The output rows and the
// table run in the same order, so one flat loop over (r-1)*p values covers every row. Negating the
// imaginary twiddle for the inverse multiplies by the conjugate.
template <bool Inverse>
void SplitFft::twiddleBy (float* outRe, float* outIm) const
{
    float* __restrict xr = outRe + p;
    float* __restrict xi = outIm + p;
    const float* __restrict wr = twiddleRe.data();
    const float* __restrict wi = twiddleIm.data();
    const size_t count = (r - 1) * p;
    const Float4 sign = splat4 (Inverse ? -1.0f : 1.0f);
    size_t n = 0;
    for (; n + 4 <= count; n += 4)
    {
        const Float4 ar = load4 (xr + n), ai = load4 (xi + n);
        const Float4 br = load4 (wr + n), bi = sign * load4 (wi + n);
        store4 (xr + n, ar * br - ai * bi);
        store4 (xi + n, ar * bi + ai * br);
    }
    for (; n < count; ++n)
    {
        const float ar = xr[n], ai = xi[n];
        const float br = wr[n], bi = Inverse ? -wi[n] : wi[n];
        xr[n] = ar * br - ai * bi;
        xi[n] = ar * bi + ai * br;
    }
}

// Length-3 DFT down each column d. y0 is the plain sum, and y1 and y2 share mid = x0 - (x1+x2)/2,
// differing only in the sign of the sqrt(3)/2 term applied to x1-x2. Results overwrite the same
// column, which works because all three values are read before any is written.
template <bool Inverse>
void SplitFft::radix3 (float* outRe, float* outIm) const
{
    constexpr float half = 0.5f;
    // Forward multiplies the odd difference by -i*sqrt(3)/2, inverse by +i*sqrt(3)/2.
    constexpr float s3 = Inverse ? -0.8660254f : 0.8660254f;
    float* __restrict r0 = outRe;
    float* __restrict i0 = outIm;
    float* __restrict r1 = outRe + p;
    float* __restrict i1 = outIm + p;
    float* __restrict r2 = outRe + 2 * p;
    float* __restrict i2 = outIm + 2 * p;
    size_t d = 0;
    for (; d + 4 <= p; d += 4)
    {
        const Float4 x0r = load4 (r0 + d), x0i = load4 (i0 + d);
        const Float4 x1r = load4 (r1 + d), x1i = load4 (i1 + d);
        const Float4 x2r = load4 (r2 + d), x2i = load4 (i2 + d);
        const Float4 sumR = x1r + x2r, sumI = x1i + x2i;
        const Float4 difR = x1r - x2r, difI = x1i - x2i;
        const Float4 midR = x0r - splat4 (half) * sumR, midI = x0i - splat4 (half) * sumI;
        store4 (r0 + d, x0r + sumR);
        store4 (i0 + d, x0i + sumI);
        store4 (r1 + d, midR + splat4 (s3) * difI);
        store4 (i1 + d, midI - splat4 (s3) * difR);
        store4 (r2 + d, midR - splat4 (s3) * difI);
        store4 (i2 + d, midI + splat4 (s3) * difR);
    }
    for (; d < p; ++d)
    {
        const float sumR = r1[d] + r2[d], sumI = i1[d] + i2[d];
        const float difR = r1[d] - r2[d], difI = i1[d] - i2[d];
        const float midR = r0[d] - half * sumR, midI = i0[d] - half * sumI;
        r0[d] = r0[d] + sumR;
        i0[d] = i0[d] + sumI;
        r1[d] = midR + s3 * difI;
        i1[d] = midI - s3 * difR;
        r2[d] = midR - s3 * difI;
        i2[d] = midI + s3 * difR;
    }
}

// Length-5 DFT per column, built from the symmetric sums t1 = x1+x4, t2 = x2+x3 and the
// differences d1 = x1-x4, d2 = x2-x3. The cosine parts a1 and a2 come from the sums and the sine
// parts b1 and b2 from the differences.
template <bool Inverse>
void SplitFft::radix5 (float* outRe, float* outIm) const
{
    constexpr float c1 = 0.309017f;                            // cos 72
    constexpr float c2 = -0.809017f;                           // cos 144 = -cos 36
    constexpr float s1 = Inverse ? -0.95105654f : 0.95105654f; // sin 72
    constexpr float s2 = Inverse ? -0.58778524f : 0.58778524f; // sin 144 = sin 36
    float* __restrict r0 = outRe;
    float* __restrict i0 = outIm;
    float* __restrict r1 = outRe + p;
    float* __restrict i1 = outIm + p;
    float* __restrict r2 = outRe + 2 * p;
    float* __restrict i2 = outIm + 2 * p;
    float* __restrict r3 = outRe + 3 * p;
    float* __restrict i3 = outIm + 3 * p;
    float* __restrict r4 = outRe + 4 * p;
    float* __restrict i4 = outIm + 4 * p;
    for (size_t d = 0; d < p; ++d)
    {
        const float t1r = r1[d] + r4[d], t1i = i1[d] + i4[d];
        const float t2r = r2[d] + r3[d], t2i = i2[d] + i3[d];
        const float d1r = r1[d] - r4[d], d1i = i1[d] - i4[d];
        const float d2r = r2[d] - r3[d], d2i = i2[d] - i3[d];
        const float x0r = r0[d], x0i = i0[d];

        const float a1r = x0r + c1 * t1r + c2 * t2r, a1i = x0i + c1 * t1i + c2 * t2i;
        const float a2r = x0r + c2 * t1r + c1 * t2r, a2i = x0i + c2 * t1i + c1 * t2i;
        const float b1r = s1 * d1r + s2 * d2r, b1i = s1 * d1i + s2 * d2i;
        const float b2r = s2 * d1r - s1 * d2r, b2i = s2 * d1i - s1 * d2i;

        r0[d] = x0r + t1r + t2r;
        i0[d] = x0i + t1i + t2i;
        // y1 = a1 - i*b1, y4 = a1 + i*b1 (the inverse flips b through the sines)
        r1[d] = a1r + b1i;
        i1[d] = a1i - b1r;
        r4[d] = a1r - b1i;
        i4[d] = a1i + b1r;
        // y2 = a2 - i*b2 and y3 = a2 + i*b2, the same pairing as y1 and y4, with the sines of 144
        // and 288 degrees folded into b2.
        r2[d] = a2r + b2i;
        i2[d] = a2i - b2r;
        r3[d] = a2r - b2i;
        i3[d] = a2i + b2r;
    }
}

// Direct O(r^2) DFT for odd r above 5, taking one column d at a time.
template <bool Inverse>
void SplitFft::radixN (float* outRe, float* outIm)
{
    float* wr = radixWork.data();
    float* wi = radixWork.data() + r;
    for (size_t d = 0; d < p; ++d)
    {
        // The column is copied first because the results go to outRe[d + k*p], the same places the
        // inputs are read from.
        for (size_t i = 0; i < r; ++i)
        {
            wr[i] = outRe[d + i * p];
            wi[i] = outIm[d + i * p];
        }
        // Bin 0 needs no root, so it is the plain sum of the column.
        float sumR = 0.0f, sumI = 0.0f;
        for (size_t i = 0; i < r; ++i)
        {
            sumR += wr[i];
            sumI += wi[i];
        }
        outRe[d] = sumR;
        outIm[d] = sumI;
        for (size_t k = 1; k < r; ++k)
        {
            float yr = wr[0], yi = wi[0];
            for (size_t i = 1; i < r; ++i)
            {
                // The exponent i*k is reduced mod r to index the r-entry root table: r = 7, i = 3,
                // k = 4 gives 12 % 7 = 5.
                const size_t idx = (i * k) % r;
                // The inverse conjugates each root by negating its imaginary part.
                const float cr = radixRe[idx], ci = Inverse ? -radixIm[idx] : radixIm[idx];
                yr += wr[i] * cr - wi[i] * ci;
                yi += wr[i] * ci + wi[i] * cr;
            }
            outRe[d + k * p] = yr;
            outIm[d + k * p] = yi;
        }
    }
}
