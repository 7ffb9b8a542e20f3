/*
 * Holds each parameter's target and current value. setTarget writes targets, and glide moves the
 * current values toward them once per call; the written and settled flags let glide skip a pass
 * that could change nothing.
 */
#include "engine/ParameterValues.h"

#include <algorithm>
#include <cmath>
#include <cstring>

ParameterValues::ParameterValues() = default;

void ParameterValues::restoreDefaults()
{
    for (int i = 0; i < parameterCount; ++i)
        targets[i] = currents[i] = getDefaultValue (i);
    written = true;
}

void ParameterValues::setTarget (int index, double plain)
{
    if (index < 0 || index >= parameterCount)
        return;
    const double value = std::isfinite (plain) ? plain : getDefaultValue (index);
    if (getChoiceCount (index) == 0)
        targets[index] = std::clamp (value, 0.0, 1.0);
    else
        targets[index] = currents[index] = value;
    written = true;
}

bool ParameterValues::glide (bool snap, double coefficient)
{
    if (! snap && ! written && settled && coefficient == settledCoefficient)
        return false;
    const bool wasWritten = written;
    written = false;
    bool moved = false;
    for (int i = 0; i < parameterCount; ++i)
    {
        const double before = currents[i];
        if (snap || getChoiceCount (i) > 0)
            currents[i] = targets[i];
        else
            currents[i] += (targets[i] - currents[i]) * coefficient;
        // Bitwise: a zero that changed its sign counts as moved.
        moved = moved || std::memcmp (&before, &currents[i], sizeof before) != 0;
    }
    settled = ! moved;
    settledCoefficient = coefficient;
    // A written stepped value already sits on its target, so nothing moves here, yet the write
    // must still report true.
    return moved || wasWritten;
}
