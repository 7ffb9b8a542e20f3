/*
 * Computes the half-bin-offset real transform by packing the N real samples into N/2 complex
 * values, running the N/2-point split transform and then separating the result into bins. The work
 * is cut into numbered steps. Step 0 packs and twists the samples (forward) or pre-combines the
 * bins (inverse), steps 1 to S run the split transform's own steps, and step S + 1 finishes.
 * bufferA and bufferB carry the data from one step to the next, so a transform's steps must run in
 * order with no other transform on the same object between them. forward and inverse simply run
 * every step at once.
 */
#include "audition/stretch/RealFft.h"

#include "audition/stretch/FftTwiddle.h"
#include "audition/stretch/Float4.h"

// Sizes both buffers and all twiddle tables for length n and plans the split transform for n / 2;
// calling plan again replaces them all.
void RealFft::plan (size_t n)
{
    length = n;
    half = n / 2;
    split.plan (half);
    bufferA.assign (2 * half, 0.0f);
    bufferB.assign (2 * half, 0.0f);

    // The bin pass pairs bin k with bin M - 1 - k for k up to M / 2, so table A needs M / 2 + 1
    // entries; for N = 8, M = 4 and three entries cover k = 0, 1, 2. A zero length gets an empty
    // table.
    const size_t quarter = n == 0 ? 0 : n / 4 + 1;
    twiddleARe.assign (quarter, 0.0f);
    twiddleAIm.assign (quarter, 0.0f);
    for (size_t k = 0; k < quarter; ++k)
    {
        // e^(i(-2 pi (k + 1/2) / N - pi / 2)): the angle in turns is (k + 1/2) / N + 1/4.
        const double turns = (static_cast<double> (k) + 0.5) / static_cast<double> (n) + 0.25;
        twiddleAt (twiddleAngle (turns), twiddleARe[k], twiddleAIm[k]);
    }

    // Table B holds one entry per complex value packed in step 0.
    twiddleBRe.assign (half, 0.0f);
    twiddleBIm.assign (half, 0.0f);
    for (size_t k = 0; k < half; ++k)
        twiddleAt (twiddleAngle (static_cast<double> (k) / static_cast<double> (n)), twiddleBRe[k], twiddleBIm[k]);
}

void RealFft::forwardStep (size_t step, const float* time, std::complex<float>* spectrum)
{
    const size_t m = half;
    const size_t splitSteps = split.stepCount();
    float* aRe = bufferA.data();
    float* aIm = bufferA.data() + m;
    float* bRe = bufferB.data();
    float* bIm = bufferB.data() + m;

    // Step 0 reads the time samples as M complex values, with each even sample as the real part
    // and the following odd sample as the imaginary part. It multiplies each value by table B and
    // writes the result into bufferB for the split transform.
    if (step == 0)
    {
        const float* __restrict x = time;
        const float* __restrict wr = twiddleBRe.data();
        const float* __restrict wi = twiddleBIm.data();
        float* __restrict zr = bRe;
        float* __restrict zi = bIm;
        size_t n = 0;
        for (; n + 4 <= m; n += 4)
        {
            // Two loads of four floats hold four interleaved complex samples; the shuffles split
            // them into real and imaginary lanes.
            const Float4 v0 = load4 (x + 2 * n), v1 = load4 (x + 2 * n + 4);
            const Float4 xr = __builtin_shufflevector (v0, v1, 0, 2, 4, 6);
            const Float4 xi = __builtin_shufflevector (v0, v1, 1, 3, 5, 7);
            const Float4 br = load4 (wr + n), bi = load4 (wi + n);
            store4 (zr + n, xr * br - xi * bi);
            store4 (zi + n, xr * bi + xi * br);
        }
        // Scalar tail for when M is not a multiple of four; it does the same products as the
        // vector loop.
        for (; n < m; ++n)
        {
            const float xr = x[2 * n], xi = x[2 * n + 1];
            zr[n] = xr * wr[n] - xi * wi[n];
            zi[n] = xr * wi[n] + xi * wr[n];
        }
        return;
    }
    // Steps 1 to S hand step - 1 to the split transform, which reads bufferB and writes bufferA.
    if (step <= splitSteps)
    {
        split.forwardStep (split.step (step - 1), bRe, bIm, aRe, aIm);
        return;
    }
    // Any step past S + 1 does nothing.
    if (step != splitSteps + 1)
        return;

    // std::complex<float> is laid out as a real float followed by an imaginary float, so the
    // spectrum is written as interleaved pairs. Each bin k is rebuilt from packed bin k and the
    // conjugate of packed bin M - 1 - k. Their half sum E and half difference D, with T = table A
    // times D, give X[k] = E + T and X[M - 1 - k] = conj(E) - conj(T).
    float* out = reinterpret_cast<float*> (spectrum);
    size_t k = 0;
    for (; k + 4 <= m / 2; k += 4)
    {
        // Four bins from the front and their four mirrors from the back, the
        // mirrors reversed so that lane j pairs bin k + j with M - 1 - k - j.
        const size_t back = m - 4 - k;
        const Float4 ar = load4 (aRe + k), ai = load4 (aIm + k);
        const Float4 br = reverse4 (load4 (aRe + back));
        // Negated to form the conjugate of each mirror.
        const Float4 bi = -reverse4 (load4 (aIm + back));
        const Float4 half4 = splat4 (0.5f);
        const Float4 er = (ar + br) * half4, ei = (ai + bi) * half4;
        const Float4 dr = (ar - br) * half4, di = (ai - bi) * half4;
        const Float4 wr = load4 (twiddleARe.data() + k), wi = load4 (twiddleAIm.data() + k);
        const Float4 tr = wr * dr - wi * di, ti = wr * di + wi * dr;
        const Float4 xr = er + tr, xi = ei + ti;
        // Interleaves the four results back into real and imaginary pairs.
        store4 (out + 2 * k, __builtin_shufflevector (xr, xi, 0, 4, 1, 5));
        store4 (out + 2 * k + 4, __builtin_shufflevector (xr, xi, 2, 6, 3, 7));
        // Reversed again so that the mirror results land in ascending address order starting at
        // back.
        const Float4 mr = reverse4 (er - tr), mi = reverse4 (ti - ei);
        store4 (out + 2 * back, __builtin_shufflevector (mr, mi, 0, 4, 1, 5));
        store4 (out + 2 * back + 4, __builtin_shufflevector (mr, mi, 2, 6, 3, 7));
    }
    // Scalar pass from where the vector loop stopped up to M / 2, covering the bins near the
    // middle that the four-wide loop cannot pair without overlapping.
    for (; k <= m / 2; ++k)
    {
        const size_t mirror = m - 1 - k;
        const float ar = aRe[k], ai = aIm[k];
        const float br = aRe[mirror], bi = -aIm[mirror];
        const float er = (ar + br) * 0.5f, ei = (ai + bi) * 0.5f;
        const float dr = (ar - br) * 0.5f, di = (ai - bi) * 0.5f;
        const float wr = twiddleARe[k], wi = twiddleAIm[k];
        const float tr = wr * dr - wi * di, ti = wr * di + wi * dr;
        out[2 * k] = er + tr;
        out[2 * k + 1] = ei + ti;
        // conj(E) - conj(T)
        out[2 * mirror] = er - tr;
        out[2 * mirror + 1] = -ei + ti;
    }
}

// Reverses forwardStep. Step 0 rebuilds the packed spectrum in bufferA, steps 1 to S run the split
// inverse from bufferA into bufferB, and step S + 1 untwists the result into the time samples.
void RealFft::inverseStep (size_t step, const std::complex<float>* spectrum, float* time)
{
    const size_t m = half;
    const size_t splitSteps = split.stepCount();
    float* aRe = bufferA.data();
    float* aIm = bufferA.data() + m;
    float* bRe = bufferB.data();
    float* bIm = bufferB.data() + m;

    // Step 0 forms S = X[k] + conj(X[M - 1 - k]) and D = X[k] - conj(X[M - 1 - k]), then turns D
    // by the conjugate of table A. It stores S + D at k and the conjugate of S - D at the mirror.
    // Without the forward pass's halving, each packed value comes out twice as large.
    if (step == 0)
    {
        const float* in = reinterpret_cast<const float*> (spectrum);
        size_t k = 0;
        for (; k + 4 <= m / 2; k += 4)
        {
            const size_t back = m - 4 - k;
            const Float4 f0 = load4 (in + 2 * k), f1 = load4 (in + 2 * k + 4);
            const Float4 ar = __builtin_shufflevector (f0, f1, 0, 2, 4, 6);
            const Float4 ai = __builtin_shufflevector (f0, f1, 1, 3, 5, 7);
            const Float4 g0 = load4 (in + 2 * back), g1 = load4 (in + 2 * back + 4);
            const Float4 br = reverse4 (__builtin_shufflevector (g0, g1, 0, 2, 4, 6));
            const Float4 bi = -reverse4 (__builtin_shufflevector (g0, g1, 1, 3, 5, 7));
            const Float4 sr = ar + br, si = ai + bi;
            const Float4 dr = ar - br, di = ai - bi;
            // Negated so that the conjugate of table A undoes the forward turn.
            const Float4 wr = load4 (twiddleARe.data() + k), wi = -load4 (twiddleAIm.data() + k);
            const Float4 Dr = wr * dr - wi * di, Di = wr * di + wi * dr;
            store4 (aRe + k, sr + Dr);
            store4 (aIm + k, si + Di);
            store4 (aRe + back, reverse4 (sr - Dr));
            store4 (aIm + back, reverse4 (Di - si));
        }
        for (; k <= m / 2; ++k)
        {
            const size_t mirror = m - 1 - k;
            const float ar = in[2 * k], ai = in[2 * k + 1];
            const float br = in[2 * mirror], bi = -in[2 * mirror + 1];
            const float sr = ar + br, si = ai + bi;
            const float dr = ar - br, di = ai - bi;
            const float wr = twiddleARe[k], wi = -twiddleAIm[k];
            const float Dr = wr * dr - wi * di, Di = wr * di + wi * dr;
            aRe[k] = sr + Dr;
            aIm[k] = si + Di;
            // conj(a + b) - conj(D)
            aRe[mirror] = sr - Dr;
            aIm[mirror] = -si + Di;
        }
        return;
    }
    if (step <= splitSteps)
    {
        split.inverseStep (split.step (step - 1), aRe, aIm, bRe, bIm);
        return;
    }
    // Past step S + 1 nothing is done.
    if (step != splitSteps + 1)
        return;

    // The last step multiplies each packed value by the conjugate of table B, then writes its real
    // part to the even sample and its imaginary part to the odd one.
    const float* __restrict wr = twiddleBRe.data();
    const float* __restrict wi = twiddleBIm.data();
    const float* __restrict zr = bRe;
    const float* __restrict zi = bIm;
    float* __restrict x = time;
    size_t n = 0;
    for (; n + 4 <= m; n += 4)
    {
        const Float4 br = load4 (wr + n), bi = load4 (wi + n), ar = load4 (zr + n), ai = load4 (zi + n);
        const Float4 even = br * ar + bi * ai, odd = br * ai - bi * ar;
        store4 (x + 2 * n, __builtin_shufflevector (even, odd, 0, 4, 1, 5));
        store4 (x + 2 * n + 4, __builtin_shufflevector (even, odd, 2, 6, 3, 7));
    }
    for (; n < m; ++n)
    {
        // conj(B[n]) * Z'[n]
        x[2 * n] = wr[n] * zr[n] + wi[n] * zi[n];
        x[2 * n + 1] = wr[n] * zi[n] - wi[n] * zr[n];
    }
}

// Runs every step in order; with length 0, stepCount is 0 and nothing runs.
void RealFft::forward (const float* time, std::complex<float>* spectrum)
{
    for (size_t s = 0, n = stepCount(); s < n; ++s)
        forwardStep (s, time, spectrum);
}

void RealFft::inverse (const std::complex<float>* spectrum, float* time)
{
    for (size_t s = 0, n = stepCount(); s < n; ++s)
        inverseStep (s, spectrum, time);
}
