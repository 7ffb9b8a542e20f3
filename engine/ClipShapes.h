#pragma once

#include "engine/FastTanh.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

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
    return tanhOf (g);
}

// The final soft clip: untouched up to 0.8, never above 1 in magnitude.
inline double softClipOutput (double out)
{
    const double magnitude = std::fabs (out);
    if (magnitude <= 0.8)
        return out;
    return std::copysign (0.8 + 0.2 * tanhOf ((magnitude - 0.8) / 0.2), out);
}
