/*
 * Tracks one burst of changes: changed stamps its first and latest times, and due turns true once,
 * when either the rest or the maximum wait has passed.
 */
#include "processor/standalone/SaveDebounce.h"

void SaveDebounce::changed (uint32_t nowMs)
{
    if (! isPending)
        firstChangeMs = nowMs;
    isPending = true;
    lastChangeMs = nowMs;
}

bool SaveDebounce::due (uint32_t nowMs)
{
    // Unsigned differences stay right across the counter's wrap.
    if (! isPending || (nowMs - lastChangeMs < restMs && nowMs - firstChangeMs < maxWaitMs))
        return false;
    isPending = false;
    return true;
}
