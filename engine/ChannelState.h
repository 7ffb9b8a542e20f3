#pragma once

#include <cstdint>

// Per-channel state of the crusher and the chip voice's comparator.
struct ChannelState
{
    double heldValue = 0.0;
    double deltaIntegrator = 0.0;
    double blockScale = 0.125;
    double blockPeak = 0.0;
    int32_t blockCount = 0;
    int32_t adpcmPredictor = 0;
    int32_t adpcmStepIndex = 0;
    int32_t comparatorHigh = 0;
    int32_t divideBy2 = 0;
    int32_t divideBy4 = 0;
};

// The chip voice's continuous state, a lane per channel, run as pairs.
struct ChipState
{
    alignas (16) double envelope[2] {};
    alignas (16) double gateLevel[2] {};
    alignas (16) double toneStage1[2] {};
    alignas (16) double toneStage2[2] {};
};
