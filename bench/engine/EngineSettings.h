#pragma once

// Settings shared by the engine benchmark and the profiling driver.

#include "engine/CrusherEngine.h"

inline void setStepped (CrusherEngine& e, int index, double value)
{
    e.targetValues[index] = e.currentValues[index] = value;
}

// Every stage on and working hard.
inline void everyStageHigh (CrusherEngine& e)
{
    e.targetValues[param::crunch] = 0.7;
    e.targetValues[param::dither] = 0.8;
    e.targetValues[param::quirk] = 0.9;
    e.targetValues[param::chip] = 0.9;
    setStepped (e, param::chipOct, 2);
    e.targetValues[param::chipGate] = 0.1;
    e.targetValues[param::noise] = 0.9;
    e.targetValues[param::nPitch] = 1.0;
    setStepped (e, param::nKey, 2);
    e.targetValues[param::echo] = 0.9;
    e.targetValues[param::eFb] = 0.9;
    e.targetValues[param::eDegrade] = 0.8;
    setStepped (e, param::ePing, 1);
    e.targetValues[param::drive] = 0.9;
    setStepped (e, param::clip, 2);
    e.targetValues[param::contacts] = 1.0;
}
