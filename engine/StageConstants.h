#pragma once

// Fixed values of the stages, shared by their update code and the per-sample run.

#include "engine/StereoPair.h"

#include <cstdint>
#include <limits>

namespace stage
{
enum Console : int32_t
{
    pocket4 = 0,
    home8 = 1,
    super16 = 2,
    disc32 = 3
};
enum Recon : int32_t
{
    reconNative = 0,
    reconRaw = 1,
    reconSoft = 2
};

// Constant pairs of the sample loop (see Twin); never written.
inline Twin infinityPair { { std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity() } };
inline Twin onePair { { 1.0, 1.0 } };
inline Twin chipHysteresisScale { { 0.03, 0.03 } };
inline Twin chipHysteresisFloor { { 1e-5, 1e-5 } };
inline Twin speakerGain { { 2.4, 2.4 } };
inline Twin softClipStart { { 0.8, 0.8 } };
inline Twin meterClipLevel { { 0.99, 0.99 } };

// Quirk at or below this leaves the crusher's console character off.
inline constexpr double quirkThreshold = 1e-4;

// Detector bands: kick, snare, hat.
struct BandSpec
{
    double threshold;
    double velocityScale;
    double holdSeconds;
};

inline constexpr BandSpec bandSpecs[3] = {
    { 0.03, 2.5, 0.09 },  // kick
    { 0.025, 2.5, 0.09 }, // snare
    { 0.012, 6.0, 0.06 }, // hat
};

inline constexpr double noiseKeyGains[3] = { 9.0, 3.0, 1.4 }; // Hats, Snare, All
inline constexpr int freeKeyMode = 3;
inline constexpr int maxNoiseTicksPerSample = 64;

inline constexpr double dutyThresholds[3] = { 0.72, 0.42, 0.0 };
inline constexpr double dutyFractions[3] = { 0.125, 0.25, 0.5 };
}
