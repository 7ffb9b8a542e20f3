#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

// The three clip shapes of the drive, by clip choice: 0 Soft, 1 Hard, 2 Wrap.
inline double clipDriven(double g, int32_t mode)
{
    if (mode == 1)
        return std::clamp(g, -1.0, 1.0);
    if (mode == 2)
    {
        // A modulo wrap into [-1, 1), not a fold.
        double r = std::fmod(g + 1.0, 2.0);
        if (r < 0.0)
            r += 2.0;
        return r - 1.0;
    }
    return std::tanh(g);
}

// The final soft clip: untouched up to 0.8, never above 1 in magnitude.
inline double softClipOutput(double out)
{
    const double magnitude = std::fabs(out);
    if (magnitude <= 0.8)
        return out;
    return std::copysign(0.8 + 0.2 * std::tanh((magnitude - 0.8) / 0.2), out);
}
