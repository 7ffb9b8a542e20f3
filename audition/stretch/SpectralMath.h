#pragma once

#include "audition/stretch/Float4.h"

#include <algorithm>
#include <cmath>
#include <complex>

// Complex arithmetic of the spectral step, written out so that no library
// fallback for NaN operands runs per band, once for one value and once for
// four held as split real and imaginary parts. Both forms do the same IEEE
// operations in the same order, so they give the same results.
namespace spectral
{
using Complex = std::complex<float>;

// Below this a sum of predictions counts as no prediction.
constexpr float tiny = 1e-15f;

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

struct Complex4
{
    Float4 re, im;
};

inline Complex4 load (const float* re, const float* im)
{
    return { load4 (re), load4 (im) };
}

inline void store (float* re, float* im, Complex4 a)
{
    store4 (re, a.re);
    store4 (im, a.im);
}

inline Complex4 mul (Complex4 a, Complex4 b)
{
    return { a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re };
}

inline Complex4 mulConj (Complex4 a, Complex4 b)
{
    return { a.re * b.re + a.im * b.im, a.im * b.re - a.re * b.im };
}

inline Float4 norm (Complex4 a)
{
    return a.re * a.re + a.im * a.im;
}

inline Complex4 scale (Complex4 a, Float4 s)
{
    return { a.re * s, a.im * s };
}

// Lane by lane: b where the mask is set, else a.
inline Complex4 select (Int4 mask, Complex4 a, Complex4 b)
{
    return { mask ? b.re : a.re, mask ? b.im : a.im };
}

// The input of fractional bin y, linear between bins; bins outside the range
// read as 0.
inline Complex inputAt (const float* re, const float* im, long count, float y)
{
    if (y >= 0.0f && y < static_cast<float> (count - 1))
    {
        // Truncation is the floor here, and cheaper.
        const long bin = static_cast<long> (y);
        const float fraction = y - static_cast<float> (bin);
        const Complex a { re[bin], im[bin] }, b { re[bin + 1], im[bin + 1] };
        return a + scale (b - a, fraction);
    }
    // Far outside the range both neighbours are 0 anyway; clamping keeps the
    // conversion to an integer defined.
    const float whole = std::floor (std::clamp (y, -2.0f, static_cast<float> (count) + 1.0f));
    const long bin = static_cast<long> (whole);
    const float fraction = y - whole;
    const Complex low = (bin >= 0 && bin < count) ? Complex { re[bin], im[bin] } : Complex {};
    const Complex high = (bin + 1 >= 0 && bin + 1 < count) ? Complex { re[bin + 1], im[bin + 1] } : Complex {};
    return low + scale (high - low, fraction);
}
} // namespace spectral
