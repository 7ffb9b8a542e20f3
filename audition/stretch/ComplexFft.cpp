#include "audition/stretch/ComplexFft.h"

#include "audition/stretch/FftTwiddle.h"

#include <algorithm>

void ComplexFft::plan (size_t p)
{
    length = p;
    const size_t count = p * 3 / 4;
    twiddleRe.assign (count, 0.0f);
    twiddleIm.assign (count, 0.0f);
    for (size_t k = 0; k < count; ++k)
        twiddleAt (twiddleAngle (static_cast<double> (k) / static_cast<double> (p)), twiddleRe[k], twiddleIm[k]);
    scratch.assign (2 * p, 0.0f);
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
    if (n == 4)
    {
        radix4Pass<Inverse> (4, s, inRe, inIm, outRe, outIm);
        return;
    }
    if (n >= 8)
    {
        // The quarter-length transforms land in the work arrays, with our
        // output arrays lent to them as their own work space.
        transform<Inverse> (n / 4, s * 4, inRe, inIm, workRe, workIm, outRe, outIm);
        radix4Pass<Inverse> (n, s, workRe, workIm, outRe, outIm);
        return;
    }
    if (n == 2)
    {
        const float* __restrict ar = inRe;
        const float* __restrict ai = inIm;
        const float* __restrict br = inRe + s;
        const float* __restrict bi = inIm + s;
        float* __restrict yr0 = outRe;
        float* __restrict yi0 = outIm;
        float* __restrict yr1 = outRe + s;
        float* __restrict yi1 = outIm + s;
        for (size_t j = 0; j < s; ++j)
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

template <bool Inverse>
void ComplexFft::radix4Pass (size_t n, size_t s, const float* xRe, const float* xIm,
                             float* yRe, float* yIm) const
{
    const size_t q = n / 4;
    const size_t twiddleStep = length / n;
    const float* tr = twiddleRe.data();
    const float* ti = twiddleIm.data();

    for (size_t i = 0; i < q; ++i)
    {
        const float w1r = tr[i * twiddleStep], w2r = tr[2 * i * twiddleStep], w3r = tr[3 * i * twiddleStep];
        const float w1i = Inverse ? -ti[i * twiddleStep] : ti[i * twiddleStep];
        const float w2i = Inverse ? -ti[2 * i * twiddleStep] : ti[2 * i * twiddleStep];
        const float w3i = Inverse ? -ti[3 * i * twiddleStep] : ti[3 * i * twiddleStep];

        const float* __restrict x0r = xRe + 4 * i * s;
        const float* __restrict x0i = xIm + 4 * i * s;
        const float* __restrict x1r = x0r + s;
        const float* __restrict x1i = x0i + s;
        const float* __restrict x2r = x0r + 2 * s;
        const float* __restrict x2i = x0i + 2 * s;
        const float* __restrict x3r = x0r + 3 * s;
        const float* __restrict x3i = x0i + 3 * s;
        float* __restrict y0r = yRe + i * s;
        float* __restrict y0i = yIm + i * s;
        float* __restrict y1r = yRe + (q + i) * s;
        float* __restrict y1i = yIm + (q + i) * s;
        float* __restrict y2r = yRe + (2 * q + i) * s;
        float* __restrict y2i = yIm + (2 * q + i) * s;
        float* __restrict y3r = yRe + (3 * q + i) * s;
        float* __restrict y3i = yIm + (3 * q + i) * s;

        for (size_t j = 0; j < s; ++j)
        {
            const float a0r = x0r[j], a0i = x0i[j];
            const float a1r = x1r[j] * w1r - x1i[j] * w1i, a1i = x1r[j] * w1i + x1i[j] * w1r;
            const float a2r = x2r[j] * w2r - x2i[j] * w2i, a2i = x2r[j] * w2i + x2i[j] * w2r;
            const float a3r = x3r[j] * w3r - x3i[j] * w3i, a3i = x3r[j] * w3i + x3i[j] * w3r;

            const float sumEvenR = a0r + a2r, sumEvenI = a0i + a2i;
            const float difEvenR = a0r - a2r, difEvenI = a0i - a2i;
            const float sumOddR = a1r + a3r, sumOddI = a1i + a3i;
            const float difOddR = a1r - a3r, difOddI = a1i - a3i;

            y0r[j] = sumEvenR + sumOddR;
            y0i[j] = sumEvenI + sumOddI;
            y2r[j] = sumEvenR - sumOddR;
            y2i[j] = sumEvenI - sumOddI;
            if (Inverse)
            {
                // y1 = e + i*d, y3 = e - i*d
                y1r[j] = difEvenR - difOddI;
                y1i[j] = difEvenI + difOddR;
                y3r[j] = difEvenR + difOddI;
                y3i[j] = difEvenI - difOddR;
            }
            else
            {
                // y1 = e - i*d, y3 = e + i*d
                y1r[j] = difEvenR + difOddI;
                y1i[j] = difEvenI - difOddR;
                y3r[j] = difEvenR - difOddI;
                y3i[j] = difEvenI + difOddR;
            }
        }
    }
}
