#pragma once

#include "engine/ParameterTable.h"

// The plain values of the parameters: the targets the owner writes and the
// current values that glide toward them. Continuous values stay in 0..1 and
// a value that is not finite never gets in, so nothing derived from them can
// become a NaN; stepped values are kept as written (tables clamp their index).
class ParameterValues
{
public:
    ParameterValues();

    // Every target and current value to its default.
    void restoreDefaults();

    // A non-finite value takes the default. A stepped value takes effect at
    // once: its current value is set too.
    void setTarget (int index, double plain);

    double target (int index) const { return targets[index]; }
    double current (int index) const { return currents[index]; }

    // Moves every continuous current value toward its target by `coefficient`
    // of the distance (onto it when snap is true); stepped values sit on
    // their targets. True when a value changed or a target was written since
    // the last call: only then can anything derived from them differ.
    bool glide (bool snap, double coefficient);

private:
    double targets[parameterCount] {};
    double currents[parameterCount] {};
    bool written = true;
    // The last glide moved nothing, with this coefficient: the same glide
    // again would move nothing either.
    bool settled = false;
    double settledCoefficient = 0.0;
};
