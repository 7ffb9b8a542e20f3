#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

// tanh as the C library computes it (the classic expm1-based form), written
// out so the drive's hot path calls expm1 directly: the same operations on
// the same expm1 give the same bits as std::tanh, without a second call.
inline double tanhByExpm1 (double x)
{
    uint64_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    const auto high = static_cast<uint32_t> (bits >> 32);
    const uint32_t magnitudeHigh = high & 0x7fffffffu;
    const bool negative = (high & 0x80000000u) != 0;
    if (magnitudeHigh >= 0x7ff00000u) // infinity or NaN
        return negative ? 1.0 / x - 1.0 : 1.0 / x + 1.0;
    double z;
    if (magnitudeHigh < 0x40360000u) // |x| < 22
    {
        if ((bits & 0x7fffffffffffffffull) == 0)
            return x;
        if (magnitudeHigh < 0x3c800000u) // |x| < 2^-55
            return x * (1.0 + x);
        if (magnitudeHigh >= 0x3ff00000u) // |x| >= 1
        {
            const double t = std::expm1 (2.0 * std::fabs (x));
            z = 1.0 - 2.0 / (t + 2.0);
        }
        else
        {
            const double t = std::expm1 (-2.0 * std::fabs (x));
            z = -t / (t + 2.0);
        }
    }
    else
    {
        z = 1.0 - 1e-300;
    }
    return negative ? -z : z;
}

// The three clip shapes of the drive, by clip choice: 0 Soft, 1 Hard, 2 Wrap.
inline double clipDriven (double g, int32_t mode)
{
    if (mode == 1)
        return std::clamp (g, -1.0, 1.0);
    if (mode == 2)
    {
        // A modulo wrap into [-1, 1), not a fold. The remainder is exact, so
        // below 2^52 the truncating division gives fmod's value (a zero's sign
        // aside, which the shift below makes -1 either way).
        const double a = g + 1.0;
        double r = std::fabs (a) < 0x1.0p52 ? a - 2.0 * static_cast<double> (static_cast<int64_t> (a * 0.5))
                                            : std::fmod (a, 2.0);
        if (r < 0.0)
            r += 2.0;
        return r - 1.0;
    }
    return tanhByExpm1 (g);
}

// The final soft clip: untouched up to 0.8, never above 1 in magnitude.
inline double softClipOutput (double out)
{
    const double magnitude = std::fabs (out);
    if (magnitude <= 0.8)
        return out;
    return std::copysign (0.8 + 0.2 * tanhByExpm1 ((magnitude - 0.8) / 0.2), out);
}
