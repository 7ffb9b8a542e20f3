/*
 * Implements the split-storage transform. plan builds the twiddle tables for one length P. forward
 * and inverse recurse through transform, which turns a length-n problem into four interleaved
 * quarter-length problems by quadrupling the stride, solves them into the work arrays and combines
 * them with one radix-4 pass. Each level writes only into the arrays it is handed, swapping the
 * output and work roles on the way down. Every pass reads the single twiddle table with a step of
 * P / n, so shorter lengths reuse the table planned for P.
 */
#include "audition/stretch/ComplexFft.h"

#include "audition/stretch/FftTwiddle.h"
#include "audition/stretch/Float4.h"

#include <algorithm>
#include <type_traits>

// Twiddles below 3P/4 are enough, because a pass reads index 3 * i * (P / n) with i < n/4, whose
// largest value is 3P/4 - 3P/n. For P = 16 that is 12 twiddles, q = 4 and 24 values in
// topTwiddles. The scratch array holds 2P floats for callers and is not used by the transform
// itself.
void ComplexFft::plan (size_t p)
{
    length = p;
    const size_t count = p * 3 / 4;
    twiddleRe.assign (count, 0.0f);
    twiddleIm.assign (count, 0.0f);
    for (size_t k = 0; k < count; ++k)
        twiddleAt (twiddleAngle (static_cast<double> (k) / static_cast<double> (p)), twiddleRe[k], twiddleIm[k]);
    scratch.assign (2 * p, 0.0f);

    // The same values as twiddles[m * i], m = 1..3, laid out for the outermost pass.
    const size_t q = p / 4;
    topTwiddles.assign (6 * q, 0.0f);
    for (size_t m = 1; m <= 3; ++m)
        for (size_t i = 0; i < q; ++i)
        {
            // Row 2m-2 holds real parts and row 2m-1 imaginary parts of the twiddle for m * i;
            // with q = 4, topTwiddles[4 + 1] holds twiddleIm[1].
            topTwiddles[(2 * m - 2) * q + i] = twiddleRe[m * i];
            topTwiddles[(2 * m - 1) * q + i] = twiddleIm[m * i];
        }
}

void ComplexFft::forward (size_t n, size_t stride, const float* inRe, const float* inIm,
                          float* outRe, float* outIm, float* workRe, float* workIm) const
{
    transform<false> (n, stride, inRe, inIm, outRe, outIm, workRe, workIm);
}

void ComplexFft::inverse (size_t n, size_t stride, const float* inRe, const float* inIm,
                          float* outRe, float* outIm, float* workRe, float* workIm) const
{
    transform<true> (n, stride, inRe, inIm, outRe, outIm, workRe, workIm);
}

template <bool Inverse>
void ComplexFft::transform (size_t n, size_t s, const float* inRe, const float* inIm,
                            float* outRe, float* outIm, float* workRe, float* workIm) const
{
    // Length 4 is one radix-4 pass straight from input to output, so the work arrays are not
    // touched.
    if (n == 4)
    {
        if constexpr (Inverse)
            radix4PassInverse (4, s, inRe, inIm, outRe, outIm);
        else
            radix4PassForward (4, s, inRe, inIm, outRe, outIm);
        return;
    }
    if (n >= 8)
    {
        // The quarter-length transforms land in the work arrays, with our
        // output arrays lent to them as their own work space.
        transform<Inverse> (n / 4, s * 4, inRe, inIm, workRe, workIm, outRe, outIm);
        // In the work arrays, bin i of quarter r of sequence j sits at (4i + r) * s + j, because
        // the sub-transform read every fourth element at stride 4s; radix4Pass reads its inputs
        // from exactly there.
        if constexpr (Inverse)
            radix4PassInverse (n, s, workRe, workIm, outRe, outIm);
        else
            radix4PassForward (n, s, workRe, workIm, outRe, outIm);
        return;
    }
    // Length 2: one radix-2 butterfly per sequence with no twiddle, four sequences at a time while
    // four remain.
    if (n == 2)
    {
        // The restrict qualifiers let the compiler assume that input and output do not overlap, so
        // they must be distinct arrays.
        const float* __restrict ar = inRe;
        const float* __restrict ai = inIm;
        const float* __restrict br = inRe + s;
        const float* __restrict bi = inIm + s;
        float* __restrict yr0 = outRe;
        float* __restrict yi0 = outIm;
        float* __restrict yr1 = outRe + s;
        float* __restrict yi1 = outIm + s;
        size_t j = 0;
        for (; j + 4 <= s; j += 4)
        {
            const Float4 a = load4 (ar + j), b = load4 (br + j), c = load4 (ai + j), d = load4 (bi + j);
            store4 (yr0 + j, a + b);
            store4 (yi0 + j, c + d);
            store4 (yr1 + j, a - b);
            store4 (yi1 + j, c - d);
        }
        for (; j < s; ++j)
        {
            yr0[j] = ar[j] + br[j];
            yi0[j] = ai[j] + bi[j];
            yr1[j] = ar[j] - br[j];
            yi1[j] = ai[j] - bi[j];
        }
        return;
    }
    // Length 1 (and the empty plan): a copy.
    std::copy (inRe, inRe + n * s, outRe);
    std::copy (inIm, inIm + n * s, outIm);
}

namespace
{
// One radix-4 butterfly on already twiddled inputs; T is float or Float4.
template <bool Inverse, typename T>
inline void butterfly4 (T a0r, T a0i, T a1r, T a1i, T a2r, T a2i, T a3r, T a3i,
                        float* y0r, float* y0i, float* y1r, float* y1i,
                        float* y2r, float* y2i, float* y3r, float* y3i, size_t at)
{
    // Sums and differences of the even pair (a0, a2) and the odd pair (a1, a3): outputs 0 and 2
    // need only these, while outputs 1 and 3 also multiply the odd difference by -i for the
    // forward direction or by +i for the inverse.
    const T sumEvenR = a0r + a2r, sumEvenI = a0i + a2i;
    const T difEvenR = a0r - a2r, difEvenI = a0i - a2i;
    const T sumOddR = a1r + a3r, sumOddI = a1i + a3i;
    const T difOddR = a1r - a3r, difOddI = a1i - a3i;

    T o0r = sumEvenR + sumOddR, o0i = sumEvenI + sumOddI;
    T o2r = sumEvenR - sumOddR, o2i = sumEvenI - sumOddI;
    T o1r, o1i, o3r, o3i;
    if (Inverse)
    {
        // y1 = e + i*d, y3 = e - i*d
        o1r = difEvenR - difOddI;
        o1i = difEvenI + difOddR;
        o3r = difEvenR + difOddI;
        o3i = difEvenI - difOddR;
    }
    else
    {
        // y1 = e - i*d, y3 = e + i*d
        o1r = difEvenR + difOddI;
        o1i = difEvenI - difOddR;
        o3r = difEvenR - difOddI;
        o3i = difEvenI + difOddR;
    }
    // T selects a scalar store at index at, or a four-lane store starting at at.
    if constexpr (std::is_same_v<T, float>)
    {
        y0r[at] = o0r;
        y0i[at] = o0i;
        y1r[at] = o1r;
        y1i[at] = o1i;
        y2r[at] = o2r;
        y2i[at] = o2i;
        y3r[at] = o3r;
        y3i[at] = o3i;
    }
    else
    {
        store4 (y0r + at, o0r);
        store4 (y0i + at, o0i);
        store4 (y1r + at, o1r);
        store4 (y1i + at, o1i);
        store4 (y2r + at, o2r);
        store4 (y2i + at, o2i);
        store4 (y3r + at, o3r);
        store4 (y3i + at, o3i);
    }
}

// Complex product (xr + i xi)(wr + i wi), lane by lane when T is Float4.
template <typename T>
inline void rotate (T xr, T xi, T wr, T wi, T& outR, T& outI)
{
    outR = xr * wr - xi * wi;
    outI = xr * wi + xi * wr;
}
} // namespace

template <bool Inverse>
void ComplexFft::radix4Pass (size_t n, size_t s, const float* xRe, const float* xIm,
                             float* yRe, float* yIm) const
{
    // For each sequence j, output bin i of quarter k goes to (k * q + i) * s + j. twiddleStep maps
    // this pass onto the table planned for P: n = 64 in a P = 1024 plan reads every 16th twiddle.
    const size_t q = n / 4;
    const size_t twiddleStep = length / n;
    const float* tr = twiddleRe.data();
    const float* ti = twiddleIm.data();
    // The table holds e^(-2 pi i k / P); negating the imaginary part gives the conjugate that the
    // inverse direction needs.
    const float sign = Inverse ? -1.0f : 1.0f;

    // j steps by four, so s must be a multiple of four to keep each four-lane load inside one row
    // of sequences.
    if (s % 4 == 0 && s > 0)
    {
        // The sequences run four at a time; other strides take the plain loop below.
        for (size_t i = 0; i < q; ++i)
        {
            const Float4 w1r = splat4 (tr[i * twiddleStep]), w1i = splat4 (sign * ti[i * twiddleStep]);
            const Float4 w2r = splat4 (tr[2 * i * twiddleStep]), w2i = splat4 (sign * ti[2 * i * twiddleStep]);
            const Float4 w3r = splat4 (tr[3 * i * twiddleStep]), w3i = splat4 (sign * ti[3 * i * twiddleStep]);
            const float* x0r = xRe + 4 * i * s;
            const float* x0i = xIm + 4 * i * s;
            float* y0r = yRe + i * s;
            float* y0i = yIm + i * s;
            for (size_t j = 0; j < s; j += 4)
            {
                Float4 a1r, a1i, a2r, a2i, a3r, a3i;
                rotate (load4 (x0r + s + j), load4 (x0i + s + j), w1r, w1i, a1r, a1i);
                rotate (load4 (x0r + 2 * s + j), load4 (x0i + 2 * s + j), w2r, w2i, a2r, a2i);
                rotate (load4 (x0r + 3 * s + j), load4 (x0i + 3 * s + j), w3r, w3i, a3r, a3i);
                butterfly4<Inverse> (load4 (x0r + j), load4 (x0i + j), a1r, a1i, a2r, a2i, a3r, a3i,
                                     y0r, y0i, y0r + q * s, y0i + q * s, y0r + 2 * q * s, y0i + 2 * q * s,
                                     y0r + 3 * q * s, y0i + 3 * q * s, j);
            }
        }
        return;
    }

    // Only the outermost pass of a single sequence qualifies (n == P, s == 1). q % 4 == 0 lets i
    // step by four, which needs P to be a multiple of 16.
    if (s == 1 && q % 4 == 0 && n == length)
    {
        // The outermost pass: one sequence, so four butterflies run side by side
        // on transposed groups of inputs, with the twiddles laid out per butterfly.
        const float* w = topTwiddles.data();
        for (size_t i = 0; i < q; i += 4)
        {
            // Inputs 4i to 4i + 15 hold butterflies i to i+3, each with its four inputs adjacent;
            // after the transpose, r_m and m_m hold input m of those four butterflies, one per
            // lane.
            Float4 r0 = load4 (xRe + 4 * i), r1 = load4 (xRe + 4 * i + 4), r2 = load4 (xRe + 4 * i + 8), r3 = load4 (xRe + 4 * i + 12);
            Float4 m0 = load4 (xIm + 4 * i), m1 = load4 (xIm + 4 * i + 4), m2 = load4 (xIm + 4 * i + 8), m3 = load4 (xIm + 4 * i + 12);
            transpose4 (r0, r1, r2, r3);
            transpose4 (m0, m1, m2, m3);
            const Float4 s4 = splat4 (sign);
            Float4 a1r, a1i, a2r, a2i, a3r, a3i;
            // With n == P the twiddle step is 1, so each butterfly's twiddles lie in adjacent
            // entries of a topTwiddles row and one load fetches them for four butterflies.
            rotate (r1, m1, load4 (w + i), s4 * load4 (w + q + i), a1r, a1i);
            rotate (r2, m2, load4 (w + 2 * q + i), s4 * load4 (w + 3 * q + i), a2r, a2i);
            rotate (r3, m3, load4 (w + 4 * q + i), s4 * load4 (w + 5 * q + i), a3r, a3i);
            butterfly4<Inverse> (r0, m0, a1r, a1i, a2r, a2i, a3r, a3i,
                                 yRe, yIm, yRe + q, yIm + q, yRe + 2 * q, yIm + 2 * q, yRe + 3 * q, yIm + 3 * q, i);
        }
        return;
    }

    // The scalar path covers strides that are not multiples of four, outermost passes whose P/4 is
    // not a multiple of four, and single-sequence passes shorter than the planned length.
    for (size_t i = 0; i < q; ++i)
    {
        const float w1r = tr[i * twiddleStep], w1i = sign * ti[i * twiddleStep];
        const float w2r = tr[2 * i * twiddleStep], w2i = sign * ti[2 * i * twiddleStep];
        const float w3r = tr[3 * i * twiddleStep], w3i = sign * ti[3 * i * twiddleStep];
        const float* x0r = xRe + 4 * i * s;
        const float* x0i = xIm + 4 * i * s;
        float* y0r = yRe + i * s;
        float* y0i = yIm + i * s;
        for (size_t j = 0; j < s; ++j)
        {
            float a1r, a1i, a2r, a2i, a3r, a3i;
            rotate (x0r[s + j], x0i[s + j], w1r, w1i, a1r, a1i);
            rotate (x0r[2 * s + j], x0i[2 * s + j], w2r, w2i, a2r, a2i);
            rotate (x0r[3 * s + j], x0i[3 * s + j], w3r, w3i, a3r, a3i);
            butterfly4<Inverse> (x0r[j], x0i[j], a1r, a1i, a2r, a2i, a3r, a3i,
                                 y0r, y0i, y0r + q * s, y0i + q * s, y0r + 2 * q * s, y0i + 2 * q * s,
                                 y0r + 3 * q * s, y0i + 3 * q * s, j);
        }
    }
}
