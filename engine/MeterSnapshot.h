#pragma once

#include <cstdint>

inline constexpr int maxHitsPerPeriod = 64;

// One detected drum hit.
struct HitEvent
{
    int32_t band = 0;      // 0 kick, 1 snare, 2 hat
    float velocity = 0.0f; // 0..1
    double beat = 0.0;     // host beat position of the sample that fired
};

// The meters of one publish period; a plain value type copied whole.
struct MeterSnapshot
{
    double inRmsL = 0.0;
    double inRmsR = 0.0;
    double outRmsL = 0.0;
    double outRmsR = 0.0;
    double inPeak = 0.0;
    double outPeak = 0.0;
    bool outClip = false;
    double bits = 8.0;
    double rate = 16000.0;
    double chipRms = 0.0;
    double noiseRms = 0.0;
    double echoRms = 0.0;
    double drive = 0.0;
    int32_t glitches = 0;
    bool dropout = false;
    double beat = 0.0;
    HitEvent hits[maxHitsPerPeriod] {};
    int32_t hitCount = 0;
};

// Sums of one period while the engine runs; a fresh one is all zero.
struct MeterAccumulator
{
    // Left and right; the peaks are kept per channel, the larger is published.
    alignas (16) double inSumSq[2] {};
    alignas (16) double outSumSq[2] {};
    alignas (16) double inPeak[2] {};
    alignas (16) double outPeak[2] {};
    double chipSumSq = 0.0;
    double noiseSumSq = 0.0;
    double echoSumSq = 0.0;
    double bitsSum = 0.0;
    double rateSum = 0.0;
    int32_t updateCount = 0;
    int32_t oversCount = 0;
    int32_t glitchCount = 0;
    bool clipSeen = false;
    bool dropoutSeen = false;
    int32_t meterSampleCount = 0;
    HitEvent hits[maxHitsPerPeriod] {};
    int32_t hitCount = 0;
};
