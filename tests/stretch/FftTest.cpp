/*
 * Checks three FFT classes against direct double-precision DFTs. RealFft is a half-bin real
 * transform: N real samples give N/2 bins centred at (k + 0.5) / N cycles per sample, and its
 * inverse returns N times the input. SplitFft runs a complex transform as a sequence of steps that
 * the caller drives in order. ComplexFft transforms strided, interleaved complex sequences with
 * caller-supplied work buffers. Errors are measured against the RMS of the reference spectrum,
 * with a tolerance that grows with log2 of the length.
 */
#include "audition/stretch/ComplexFft.h"
#include "audition/stretch/RealFft.h"
#include "audition/stretch/SplitFft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <utility>
#include <vector>

namespace
{
using Cd = std::complex<double>;

std::vector<float> noise (size_t n, uint32_t seed)
{
    std::mt19937 gen (seed);
    std::vector<float> v (n);
    for (float& x : v)
        x = static_cast<float> (gen() >> 8) / 16777216.0f * 2.0f - 1.0f;
    return v;
}

// Reference half-bin real transform in double precision. The kernel index
// (2k + 1) n runs modulo 2N through one exact table, so the reference itself
// carries no accumulated angle error.
std::vector<Cd> referenceRealDft (const std::vector<float>& x)
{
    const size_t n = x.size();
    std::vector<Cd> kernel (2 * n);
    for (size_t i = 0; i < 2 * n; ++i)
        kernel[i] = std::polar (1.0, -M_PI * static_cast<double> (i) / static_cast<double> (n));
    std::vector<Cd> out (n / 2);
    for (size_t k = 0; k < n / 2; ++k)
    {
        Cd sum = 0.0;
        // For example, N = 8 and k = 1 give step 3 and indices 0, 3, 6, 9, 12, 15, 2, 5, wrapping
        // at 16.
        const size_t step = 2 * k + 1;
        size_t index = 0;
        for (size_t t = 0; t < n; ++t)
        {
            sum += static_cast<double> (x[t]) * kernel[index];
            index += step;
            if (index >= 2 * n)
                index -= 2 * n;
        }
        out[k] = sum;
    }
    return out;
}

std::vector<Cd> referenceComplexDft (const std::vector<float>& re, const std::vector<float>& im, double sign)
{
    const size_t n = re.size();
    std::vector<Cd> out (n);
    for (size_t k = 0; k < n; ++k)
    {
        Cd sum = 0.0;
        for (size_t t = 0; t < n; ++t)
            sum += Cd (re[t], im[t]) * std::polar (1.0, sign * 2.0 * M_PI * static_cast<double> ((k * t) % n) / static_cast<double> (n));
        out[k] = sum;
    }
    return out;
}

double rms (const std::vector<Cd>& v)
{
    double sum = 0.0;
    for (const Cd& c : v)
        sum += std::norm (c);
    return std::sqrt (sum / static_cast<double> (v.size()));
}

// Single-precision rounding grows with the log2(length) passes; 1e-6 per pass
// relative to the spectrum's RMS is about ten float epsilons per pass.
double tolerance (size_t length, double spectrumRms)
{
    // For example, N = 4096 gives log2 = 12, so the tolerance is 1.2e-5 times the RMS.
    return 1e-6 * std::log2 (static_cast<double> (length)) * spectrumRms;
}

std::vector<std::complex<float>> forwardReal (const std::vector<float>& x)
{
    RealFft fft;
    fft.plan (x.size());
    std::vector<std::complex<float>> spectrum (x.size() / 2);
    fft.forward (x.data(), spectrum.data());
    return spectrum;
}
} // namespace

class RealFftSize : public ::testing::TestWithParam<size_t>
{};

// Every transform length the stretcher plans, from 22050 Hz to 192000 Hz.
INSTANTIATE_TEST_SUITE_P (StretcherSizes, RealFftSize, ::testing::Values (3072, 4096, 6144, 12288, 24576));

TEST_P (RealFftSize, ForwardMatchesDoublePrecisionDftAndInverseReturnsNTimesInput)
{
    const size_t n = GetParam();
    // Seeding with n gives each size different noise.
    const std::vector<float> x = noise (n, static_cast<uint32_t> (n));
    RealFft fft;
    fft.plan (n);
    std::vector<std::complex<float>> spectrum (n / 2);
    fft.forward (x.data(), spectrum.data());

    const std::vector<Cd> reference = referenceRealDft (x);
    const double tol = tolerance (n, rms (reference));
    double worst = 0.0;
    for (size_t k = 0; k < n / 2; ++k)
        worst = std::max (worst, std::abs (Cd (spectrum[k].real(), spectrum[k].imag()) - reference[k]));
    EXPECT_LT (worst, tol) << "N = " << n;

    std::vector<float> back (n);
    fft.inverse (spectrum.data(), back.data());
    double worstBack = 0.0;
    for (size_t t = 0; t < n; ++t)
        worstBack = std::max (worstBack, std::abs (back[t] / static_cast<double> (n) - x[t]));
    // The inverse is unscaled, so back is divided by n before it is compared with x.
    EXPECT_LT (worstBack, 1e-6 * std::log2 (static_cast<double> (n))) << "N = " << n;
}

TEST (RealFft, StepCountsFollowTheOddFactor)
{
    // 6144 and 12288 share the odd factor 3 and so expect the same count.
    for (auto [n, steps] : std::vector<std::pair<size_t, size_t>> { { 4096, 3 }, { 6144, 8 }, { 12288, 8 }, { 5 * 1024, 10 } })
    {
        RealFft fft;
        fft.plan (n);
        EXPECT_EQ (fft.stepCount(), steps) << "N = " << n;
    }
}

TEST (RealFft, ImpulsesGiveUnitAndHalfBinRotatedSpectra)
{
    std::vector<float> x (8, 0.0f);
    // An impulse at t = 0 gives 1 in every bin. An impulse at t = 1 gives exp(-2πi (k + 0.5) / 8),
    // so even bin 0 is rotated by -π/8, which shows the half-bin offset.
    x[0] = 1.0f;
    for (const auto& bin : forwardReal (x))
    {
        EXPECT_FLOAT_EQ (bin.real(), 1.0f);
        EXPECT_NEAR (bin.imag(), 0.0f, 1e-7f);
    }

    x[0] = 0.0f;
    x[1] = 1.0f;
    const auto spectrum = forwardReal (x);
    for (size_t k = 0; k < 4; ++k)
    {
        const double angle = -2.0 * M_PI * (static_cast<double> (k) + 0.5) / 8.0;
        EXPECT_NEAR (spectrum[k].real(), std::cos (angle), 1e-6) << "k = " << k;
        EXPECT_NEAR (spectrum[k].imag(), std::sin (angle), 1e-6) << "k = " << k;
    }
}

TEST (RealFft, CosineOnABinCentreStaysInThatBin)
{
    const size_t n = 6144;
    for (size_t k0 : { size_t { 0 }, size_t { 17 }, size_t { 1535 }, size_t { 1536 }, size_t { 3071 } })
    {
        std::vector<float> x (n);
        for (size_t t = 0; t < n; ++t)
            x[t] = static_cast<float> (std::cos (2.0 * M_PI * (static_cast<double> (k0) + 0.5) * static_cast<double> (t) / n));
        const auto spectrum = forwardReal (x);
        EXPECT_NEAR (std::abs (spectrum[k0]), n / 2.0, 1e-3 * n) << "k0 = " << k0;
        for (size_t k = 0; k < n / 2; ++k)
        {
            if (k != k0)
            {
                ASSERT_LT (std::abs (spectrum[k]), 1e-5 * n) << "k0 = " << k0 << ", leak into " << k;
            }
        }
    }
}

TEST (RealFft, RoundTripForEveryOddFactor)
{
    // 2^m, 3 * 2^m, 5 * 2^m and the general odd radix (7, 9), down to tiny lengths.
    for (size_t n : { 2, 4, 6, 10, 14, 16, 18, 24, 40, 112, 1024, 1536, 2560, 3584, 4608 })
    {
        // The lengths cover odd factors 1, 3, 5, 7 and 9, e.g. 14 = 2·7, 18 = 2·9, 3584 = 512·7,
        // 4608 = 512·9.
        const std::vector<float> x = noise (n, 3);
        RealFft fft;
        fft.plan (n);
        std::vector<std::complex<float>> spectrum (n / 2);
        std::vector<float> back (n);
        fft.forward (x.data(), spectrum.data());
        fft.inverse (spectrum.data(), back.data());
        for (size_t t = 0; t < n; ++t)
            ASSERT_NEAR (back[t] / static_cast<float> (n), x[t], 1e-5f) << "N = " << n << ", t = " << t;

        const std::vector<Cd> reference = referenceRealDft (x);
        const double tol = tolerance (n, rms (reference));
        for (size_t k = 0; k < n / 2; ++k)
            ASSERT_LT (std::abs (Cd (spectrum[k].real(), spectrum[k].imag()) - reference[k]), tol) << "N = " << n << ", k = " << k;
    }
}

TEST (SplitFft, MixedRadixLengthsMatchDftBothWays)
{
    for (size_t m : { size_t { 3 * 1024 }, size_t { 5 * 512 }, size_t { 7 * 64 }, size_t { 2048 }, size_t { 3 } })
    {
        SplitFft fft;
        fft.plan (m);
        const std::vector<float> re = noise (m, 11), im = noise (m, 12);
        for (double sign : { -1.0, 1.0 })
        {
            std::vector<float> outRe (m), outIm (m);
            // The output is complete only after every step has run, in order from 0 to stepCount()
            // - 1.
            for (size_t s = 0; s < fft.stepCount(); ++s)
            {
                if (sign < 0)
                    fft.forwardStep (fft.step (s), re.data(), im.data(), outRe.data(), outIm.data());
                else
                    fft.inverseStep (fft.step (s), re.data(), im.data(), outRe.data(), outIm.data());
            }
            const std::vector<Cd> reference = referenceComplexDft (re, im, sign);
            const double tol = tolerance (m, rms (reference));
            for (size_t k = 0; k < m; ++k)
                ASSERT_LT (std::abs (Cd (outRe[k], outIm[k]) - reference[k]), tol) << "M = " << m << ", sign " << sign << ", k = " << k;
        }
    }
}

TEST (SplitFft, PlansOneStepForPowersOfTwoAndRPlusThreeOtherwise)
{
    // For the lengths that are not powers of two, the expected count is the odd factor plus three,
    // e.g. 448 = 7·64 expects 10.
    for (auto [m, steps] : std::vector<std::pair<size_t, size_t>> { { 2048, 1 }, { 3072, 6 }, { 2560, 8 }, { 448, 10 } })
    {
        SplitFft fft;
        fft.plan (m);
        EXPECT_EQ (fft.stepCount(), steps) << "M = " << m;
    }
}

TEST (ComplexFft, RadixTwoAndRadixFourBasesMatchDft)
{
    // 2 and 8 end in the radix-2 base, 4 and 16 in a radix-4 pass.
    for (size_t p : { 1, 2, 4, 8, 16, 32, 64, 1024 })
    {
        ComplexFft fft;
        fft.plan (p);
        const std::vector<float> re = noise (p, 21), im = noise (p, 22);
        // The copies let the test check after both transforms that the inputs were left unchanged.
        const std::vector<float> reCopy = re, imCopy = im;
        std::vector<float> outRe (p), outIm (p);
        for (double sign : { -1.0, 1.0 })
        {
            if (sign < 0)
                fft.forward (p, 1, re.data(), im.data(), outRe.data(), outIm.data(), fft.scratchReal(), fft.scratchImag());
            else
                fft.inverse (p, 1, re.data(), im.data(), outRe.data(), outIm.data(), fft.scratchReal(), fft.scratchImag());
            const std::vector<Cd> reference = referenceComplexDft (re, im, sign);
            for (size_t k = 0; k < p; ++k)
                ASSERT_LT (std::abs (Cd (outRe[k], outIm[k]) - reference[k]), tolerance (std::max<size_t> (p, 2), rms (reference)))
                    << "P = " << p << ", sign " << sign << ", k = " << k;
        }
        EXPECT_EQ (re, reCopy);
        EXPECT_EQ (im, imCopy);
    }
}

TEST (ComplexFft, EveryStrideTransformsEachInterleavedSequence)
{
    // Strides of 4 and up that are not multiples of 4 run the plain loop;
    // exactly sized arrays let the sanitizer build catch any overrun.
    const size_t n = 16;
    // Sequence j occupies elements j, j + stride, j + 2·stride and so on, and its spectrum comes
    // back in the same layout.
    for (size_t stride : { 1, 3, 4, 5, 6, 7, 8, 12 })
    {
        ComplexFft fft;
        fft.plan (n);
        const std::vector<float> re = noise (n * stride, 31), im = noise (n * stride, 32);
        std::vector<float> outRe (n * stride), outIm (n * stride), workRe (n * stride), workIm (n * stride);
        // The work buffers are exactly n * stride long, unlike scratchReal and scratchImag in the
        // test above.
        fft.forward (n, stride, re.data(), im.data(), outRe.data(), outIm.data(), workRe.data(), workIm.data());
        for (size_t j = 0; j < stride; ++j)
        {
            std::vector<float> seqRe (n), seqIm (n);
            for (size_t m = 0; m < n; ++m)
            {
                seqRe[m] = re[m * stride + j];
                seqIm[m] = im[m * stride + j];
            }
            const std::vector<Cd> reference = referenceComplexDft (seqRe, seqIm, -1.0);
            for (size_t k = 0; k < n; ++k)
                ASSERT_LT (std::abs (Cd (outRe[k * stride + j], outIm[k * stride + j]) - reference[k]),
                           tolerance (n, rms (reference)))
                    << "stride " << stride << ", sequence " << j << ", k = " << k;
        }
    }
}
