#pragma once

#include "engine/Biquad.h"

#include <cstdint>

// One band of the drum-hit detector (kick, snare or hat).
struct DetectorBand
{
    Biquad filterA;
    Biquad filterB;
    double fastEnvelope = 0.0;
    double slowEnvelope = 0.0;
    double fastAttackCoefficient = 0.0;
    double slowAttackCoefficient = 0.0;
    double releaseCoefficient = 0.0;
    int32_t holdSamples = 0;
};
