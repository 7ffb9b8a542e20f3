#pragma once

#include <cstdint>

// Per-channel state of the crusher and the chip voice.
struct ChannelState
{
    double heldValue = 0.0;
    double deltaIntegrator = 0.0;
    double blockScale = 0.125;
    double blockPeak = 0.0;
    int32_t blockCount = 0;
    int32_t adpcmPredictor = 0;
    int32_t adpcmStepIndex = 0;
    double chipEnvelope = 0.0;
    int32_t comparatorHigh = 0;
    int32_t divideBy2 = 0;
    int32_t divideBy4 = 0;
    double chipGateLevel = 0.0;
    double toneStage1 = 0.0;
    double toneStage2 = 0.0;
};
