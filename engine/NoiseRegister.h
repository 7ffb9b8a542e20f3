#pragma once

#include <cstdint>

// One tick of the console's 15-bit noise register; returns the new noise
// value, +1 when bit 0 is set, else -1. The short mode feeds back from bit 6.
inline double tickNoiseRegister(int32_t& reg, bool shortMode)
{
    const int32_t r = reg;
    const int32_t feedback = (r ^ (r >> (shortMode ? 6 : 1))) & 1;
    reg = (feedback << 14) | (r >> 1);
    return (reg & 1) != 0 ? 1.0 : -1.0;
}
