#pragma once

#include "processor/lv2/LV2ParameterPorts.h"

#include <lv2/core/lv2.h>

#include <chrono>
#include <cstdint>

// One plug-in instance as the host holds it: JUCE's own instance inside, the
// parameter ports around it. The host hands this to the UI as its instance
// access; the tag tells our UI that it is ours.
struct LV2Instance
{
    static constexpr uint32_t ourTag = 0x514c4d52;

    uint32_t tag = ourTag;
    LV2_Handle wrapped = nullptr;
    LV2ParameterPorts parameters;
    uint32_t stateKey = 0; // the URID of JUCE's state string property
};

inline int64_t lv2MillisecondsNow()
{
    using namespace std::chrono;
    return duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count();
}
