#pragma once

#include <cstdint>

// The engine's one random generator (xorshift64*). Every random decision of
// the stages draws from it in the order they run, so a seed fixes a render.
class RandomSource
{
public:
    static constexpr uint64_t defaultSeed = 0x9E3779B97F4A7C15ull;

    // Any seed; 0, which would lock the generator at 0, draws as the default.
    void seed (uint64_t newState) { state = newState; }
    uint64_t currentState() const { return state; }

    // One draw in [0, 1).
    double nextUniform()
    {
        uint64_t x = state == 0 ? defaultSeed : state;
        x ^= x >> 12;
        x ^= x << 25;
        x ^= x >> 27;
        state = x;
        return static_cast<double> ((x * 0x2545F4914F6CDD1Dull) >> 11) * 0x1.0p-53;
    }

private:
    uint64_t state = defaultSeed;
};
