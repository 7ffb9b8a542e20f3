#pragma once

#include "engine/CrusherEngine.h"

#include <cmath>
#include <memory>
#include <vector>

// Test helpers: a prepared engine on the heap (it is large) and block runners.
namespace enginetest
{
inline std::unique_ptr<CrusherEngine> makeEngine (double rate = 48000.0)
{
    auto engine = std::make_unique<CrusherEngine>();
    engine->prepare (rate);
    return engine;
}

inline void setParam (CrusherEngine& e, int index, double value)
{
    e.setTarget (index, value);
}

// Everything that colours the signal off: the output equals the dry input
// (up to the final soft clip) unless a test turns a stage back on.
inline void allStagesOff (CrusherEngine& e)
{
    setParam (e, param::crushOn, 0);
    setParam (e, param::chipOn, 0);
    setParam (e, param::noiseOn, 0);
    setParam (e, param::echoOn, 0);
    setParam (e, param::dacOn, 0);
    e.updateParameters (true);
}

struct Stereo
{
    std::vector<float> left;
    std::vector<float> right;
};

inline Stereo run (CrusherEngine& e, const std::vector<float>& inL, const std::vector<float>& inR,
                   double beat = 0.0, double bpm = 120.0)
{
    Stereo out { std::vector<float> (inL.size()), std::vector<float> (inL.size()) };
    e.process (inL.data(), inR.data(), out.left.data(), out.right.data(), static_cast<int> (inL.size()), beat, bpm,
               true);
    return out;
}

inline Stereo runMono (CrusherEngine& e, const std::vector<float>& in)
{
    return run (e, in, in);
}

inline std::vector<float> sine (double hz, double amplitude, int samples, double rate = 48000.0)
{
    std::vector<float> s (static_cast<size_t> (samples));
    for (int i = 0; i < samples; ++i)
        s[static_cast<size_t> (i)] = static_cast<float> (amplitude * std::sin (2.0 * M_PI * hz * i / rate));
    return s;
}

inline std::vector<float> constant (float value, int samples)
{
    return std::vector<float> (static_cast<size_t> (samples), value);
}
}
