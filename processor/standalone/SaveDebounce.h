#pragma once

#include <cstdint>

// When to write settings that keep changing: once they have rested for
// restMs, or once the oldest unwritten change is maxWaitMs old, so a long
// knob drag is still written every few seconds. Plain state; time is given.
class SaveDebounce
{
public:
    SaveDebounce (uint32_t restMs, uint32_t maxWaitMs) : restMs (restMs), maxWaitMs (maxWaitMs) {}

    // A change at nowMs.
    void changed (uint32_t nowMs);

    // Whether a write is due at nowMs; true at most once per burst of changes.
    bool due (uint32_t nowMs);

    bool pending() const { return isPending; }

private:
    uint32_t restMs, maxWaitMs;
    bool isPending = false;
    uint32_t firstChangeMs = 0, lastChangeMs = 0;
};
