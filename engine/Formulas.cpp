/*
 * Turns normalised parameter values into the numbers the engine and the value texts share: step
 * and table indices, the converter's bits and rate after crunch, the noise clock and plain unit
 * formulas. Console lookups clamp their index, so any integer reads a preset.
 */
#include "engine/Formulas.h"

#include "engine/ParameterTable.h"

#include <algorithm>
#include <cmath>

namespace
{
// Read as noisePeriods[15 - step], so step 15 takes the shortest period.
constexpr int noisePeriods[16] = { 4, 8, 16, 32, 64, 96, 128, 160, 202, 254, 380, 508, 762, 1016, 2034, 4068 };

double clamp01 (double v)
{
    // NaN and infinities give 0, so +infinity does not clamp to 1.
    return std::isfinite (v) ? std::clamp (v, 0.0, 1.0) : 0.0;
}

const ConsolePreset& consoleAt (int consoleIndex)
{
    return consolePresets[std::clamp (consoleIndex, 0, consoleCount - 1)];
}
}

int roundStep (double x)
{
    if (! std::isfinite (x))
        return 0;
    // Far beyond any table; keeps the integer arithmetic in range.
    const double magnitude = std::min (std::fabs (x), 1.0e9);
    const long long micro = std::llround (magnitude * 1.0e6);
    // Example: x = 2.4999996 gives micro 2500000, and (2500000 + 500000) / 1000000 = 3.
    const int step = static_cast<int> ((micro + 500000) / 1000000);
    return x < 0.0 ? -step : step;
}

int choiceIndexOf (double normalised, int choices)
{
    if (choices < 2)
        return 0;
    return std::clamp (roundStep (clamp01 (normalised) * (choices - 1)), 0, choices - 1);
}

int tableIndex (double plainValue, int count, int fallback)
{
    if (count < 1)
        return 0;
    if (! std::isfinite (plainValue))
        return std::clamp (fallback, 0, count - 1);
    if (plainValue <= 0.0)
        return 0;
    if (plainValue >= count - 1)
        return count - 1;
    return static_cast<int> (plainValue);
}

double effectiveBits (int consoleIndex, double crunch, double bias)
{
    const double b = consoleAt (consoleIndex).bits;
    // Bias splits crunch between bits and rate: up to bias 0.5 bits take all of it, and from 0.5
    // rate does. Console 2 with crunch 1 and bias 0.5 gives 8 - 6 = 2 bits and 32000 * 2^-3 = 4000
    // Hz.
    return std::max (2.0, b - crunch * std::min (2.0 * (1.0 - bias), 1.0) * (b - 2.0));
}

double effectiveRate (int consoleIndex, double crunch, double bias)
{
    return consoleAt (consoleIndex).rateHz * std::pow (2.0, -3.0 * crunch * std::min (2.0 * bias, 1.0));
}

int noisePitchStep (double nPitch)
{
    return std::clamp (roundStep (clamp01 (nPitch) * 15.0), 0, 15);
}

double noiseClockHz (double nPitch)
{
    // Step 15 reads period 4, giving 1789773 / 4 ≈ 447443 Hz; step 0 reads 4068.
    return 1789773.0 / noisePeriods[15 - noisePitchStep (nPitch)];
}

double chipToneHz (double chipTone) { return 800.0 * std::pow (15.0, chipTone); }
double chipGateDb (double chipGate) { return chipGate * 48.0 - 60.0; }
double noiseDecayMs (double nDecay) { return 10.0 * std::pow (40.0, nDecay); }
double echoToneHz (double eTone) { return 1200.0 * std::pow (10.0, eTone); }
double echoFeedbackAmount (double eFb) { return 0.9 * eFb; }
double driveDb (double drive) { return drive * 24.0; }
double outputDb (double output) { return (output - 0.5) * 24.0; }
