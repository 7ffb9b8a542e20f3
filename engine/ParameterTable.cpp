/*
 * Looks parameters up by id and gives each one's choice count and default, from tables in the same
 * row order as the param enum.
 */
#include "engine/ParameterTable.h"

#include <cstring>

namespace
{
// A nonzero count marks a stepped parameter, whose default is a choice index: eNote has 7 choices
// and defaults to 3.0.
constexpr int choiceCounts[parameterCount] = {
    4, 0, 0, 0, 3, 0, 0,
    0, 3, 3, 0, 0,
    0, 2, 0, 4, 0,
    0, 7, 0, 0, 0, 2,
    0, 3, 0,
    2, 2, 2, 2, 2,
    0, 0
};

constexpr double defaultValues[parameterCount] = {
    1.0, 0.25, 0.5, 0.35, 0.0, 0.0, 0.3,
    0.15, 2.0, 0.0, 0.6, 0.3,
    0.2, 0.0, 0.7, 0.0, 0.35,
    0.1, 3.0, 0.35, 0.4, 0.3, 0.0,
    0.15, 0.0, 0.0,
    1.0, 1.0, 1.0, 1.0, 1.0,
    1.0, 0.5
};
}

int findParameterIndex (const char* id)
{
    if (id == nullptr)
        return -1;
    for (int i = 0; i < parameterCount; ++i)
        if (std::strcmp (id, parameterIds[i]) == 0)
            return i;
    return -1;
}

int getChoiceCount (int index)
{
    return index >= 0 && index < parameterCount ? choiceCounts[index] : 0;
}

double getDefaultValue (int index)
{
    return index >= 0 && index < parameterCount ? defaultValues[index] : 0.0;
}
