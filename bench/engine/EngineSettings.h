#pragma once

// Settings shared by the engine benchmark and the profiling driver.

#include "engine/CrusherEngine.h"

// Every stage on and working hard.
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
