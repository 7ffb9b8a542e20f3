#pragma once

#include <cmath>

// Angles are formed in double precision and rounded to single precision before
// the single-precision cosine and sine, so every table is reproducible from
// the same float angle.
inline float twiddleAngle (double turns)
{
    return static_cast<float> (-2.0 * M_PI * turns);
}

inline void twiddleAt (float angle, float& re, float& im)
{
    re = std::cos (angle);
    im = std::sin (angle);
}
