#pragma once

#include <cstddef>

// Parameter values that a text form of a number loses most easily, given to
// the parameters in turn: a saved state must bring each back exactly.
inline constexpr float roundTripValues[] = {
    0.385f,
    1.0f / 3.0f,
    0.1f,
    2.0f / 3.0f,
    0.7f,
    1.0e-7f,
    0.99999994f,
    0.123456789f,
    0.553f,
    5.0e-5f,
    0.0f,
    1.0f,
};

inline float roundTripValueFor (int parameterIndex)
{
    return roundTripValues[static_cast<size_t> (parameterIndex) % (sizeof roundTripValues / sizeof roundTripValues[0])];
}
