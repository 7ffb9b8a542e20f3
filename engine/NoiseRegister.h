#pragma once

#include <cstdint>

// The console's 15-bit noise register after one tick; the feedback comes
// from bit 1 (`tap` 1, the long mode) or bit 6 (the short mode).
inline int32_t registerAfterTick (int32_t reg, int tap)
{
    return (((reg ^ (reg >> tap)) & 1) << 14) | (reg >> 1);
}

// One tick; returns the new noise value, +1 when bit 0 is set, else -1.
inline double tickNoiseRegister (int32_t& reg, bool shortMode)
{
    reg = registerAfterTick (reg, shortMode ? 6 : 1);
    return (reg & 1) != 0 ? 1.0 : -1.0;
}

// The register after `ticks` ticks, as many single ticks would leave it. Up
// to 14 ticks (8 in the short mode) read only bits that are still the
// original ones, so each batch takes all its feedback bits at once.
inline void advanceNoiseRegister (int32_t& reg, bool shortMode, int ticks)
{
    const int tap = shortMode ? 6 : 1;
    const int batch = shortMode ? 8 : 14;
    while (ticks > 0)
    {
        const int k = ticks < batch ? ticks : batch;
        const int32_t r = reg;
        const int32_t feedback = (r ^ (r >> tap)) & ((1 << k) - 1);
        reg = (feedback << (15 - k)) | (r >> k);
        ticks -= k;
    }
}
