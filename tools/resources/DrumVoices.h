#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Synthesised drum voices for the starter loops. Every voice adds one hit into
// a stereo float buffer; randomness comes from the caller's generator so that a
// loop renders to the same samples on every run.

enum class Voice
{
    kick,
    snare,
    closedHat,
    openHat,
    clap,
    lowTom,
    highTom,
    rim,
    shaker,
    cowbell
};

// xorshift32: small, fast and the same everywhere, unlike std::rand.
struct NoiseSource
{
    uint32_t state = 0x9e3779b9u;

    uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }

    // Uniform in [-1, 1).
    double bipolar() { return (double) (next() >> 8) / 8388608.0 - 1.0; }
};

struct StereoBuffer
{
    std::vector<double> left, right;

    explicit StereoBuffer (size_t frames) : left (frames, 0.0), right (frames, 0.0) {}
    size_t frames() const { return left.size(); }
};

struct Hit
{
    Voice voice;
    double startSample; // fractional: swing and push are not whole samples
    double velocity;    // 0..1
    double pan;         // -1 left .. 1 right
    double maxSeconds;  // choke: an open hat stops at the next hat
    double pitch;       // multiplier on the voice's tuning
};

// Adds the hit to the buffer; samples past the end are dropped (the caller
// leaves room for tails and folds them back).
void renderHit (const Hit& hit, double sampleRate, NoiseSource& noise, StereoBuffer& out);
