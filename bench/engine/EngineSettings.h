#pragma once

// Settings shared by the engine benchmark, the profiling driver and the
// engine's reference renders.

#include "engine/CrusherEngine.h"

#include <cstdlib>
#include <cstring>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

// Denormals flushed to zero for the scope's life, as the processor runs the
// engine (a host's audio thread under juce::ScopedNoDenormals): decaying
// filter states would otherwise crawl through denormal arithmetic.
struct FlushDenormals
{
#if defined(__SSE__)
    unsigned int saved = _mm_getcsr();
    FlushDenormals() { _mm_setcsr (saved | 0x8040); } // flush-to-zero and denormals-are-zero
    ~FlushDenormals() { _mm_setcsr (saved); }
#endif
};

// Every stage on and working hard, with the Wrap clip.
inline void everyStageHigh (CrusherEngine& e)
{
    e.setTarget (param::crunch, 0.7);
    e.setTarget (param::dither, 0.8);
    e.setTarget (param::quirk, 0.9);
    e.setTarget (param::chip, 0.9);
    e.setTarget (param::chipOct, 2);
    e.setTarget (param::chipGate, 0.1);
    e.setTarget (param::noise, 0.9);
    e.setTarget (param::nPitch, 1.0);
    e.setTarget (param::nKey, 2);
    e.setTarget (param::echo, 0.9);
    e.setTarget (param::eFb, 0.9);
    e.setTarget (param::eDegrade, 0.8);
    e.setTarget (param::ePing, 1);
    e.setTarget (param::drive, 0.9);
    e.setTarget (param::clip, 2);
    e.setTarget (param::contacts, 1.0);
}

// A setting by name: "defaults", "high" (the above), "high-soft" (the same
// with the default Soft clip), "console0" to "console3" (a console with its
// quirk full). False for another name.
inline bool applySetting (CrusherEngine& e, const char* name)
{
    if (std::strcmp (name, "high") == 0 || std::strcmp (name, "high-soft") == 0)
    {
        everyStageHigh (e);
        if (std::strcmp (name, "high-soft") == 0)
            e.setTarget (param::clip, 0);
    }
    else if (std::strncmp (name, "console", 7) == 0 && name[7] >= '0' && name[7] <= '3' && name[8] == '\0')
    {
        e.setTarget (param::console, name[7] - '0');
        e.setTarget (param::quirk, 1.0);
    }
    else if (std::strcmp (name, "defaults") != 0)
    {
        return false;
    }
    return true;
}
