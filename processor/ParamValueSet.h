#pragma once

#include "engine/ParameterTable.h"

// Plain parameter values from the page, one slot per parameter index; only
// flagged slots are applied. Plain means a choice index for a stepped
// parameter and 0..1 for a continuous one, made whole and clamped on apply.
struct ParamValueSet
{
    double values[parameterCount] = {};
    bool isSet[parameterCount] = {};
};
