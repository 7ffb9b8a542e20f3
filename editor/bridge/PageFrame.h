#pragma once

#include "engine/MeterSnapshot.h"

#include <juce_core/juce_core.h>

#include <vector>

constexpr int scopeSamplesPerChannel = 1024;
inline const juce::String pluginVersionText { "1.0.0" };

// The processor's state that one frame reports besides meters and scope.
struct FrameStatus
{
    double sampleRate = 0.0;
    double hostBpm = 0.0;
    bool hostPlaying = false;
    bool loopPlaying = false;
    double lastSignalMs = 0.0; // high-resolution millisecond counter
    bool bypassed = false;     // host "bypass" at 0.5 or more
    int latency = 0;
    // The standalone program's text while no audio output is open; sent as
    // "noOutput" in every frame until one is.
    const char* noAudioOutput = nullptr;
};

// A host parameter value the page has not seen yet.
struct HostChange
{
    int index = 0;
    float value = 0.0f;
};

// 16-bit little-endian samples, left channel then right, as standard base64.
// `bytes` is reused from frame to frame.
juce::String encodeScope (const std::vector<float>& left, const std::vector<float>& right,
                          juce::MemoryBlock& bytes);

// Builds the "quillmereFrame" payload; keys in the order the page reads them.
juce::var buildPageFrame (bool fresh, const MeterSnapshot& meters, const juce::String& scope,
                          const FrameStatus& status, double nowMs,
                          const std::vector<HostChange>& changes);
