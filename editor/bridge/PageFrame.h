#pragma once

#include "engine/MeterSnapshot.h"
#include "processor/MidiControllers.h"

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
    // Whether MIDI can reach the effect: a plug-in's host may always send it;
    // the standalone program hears only the inputs chosen in its settings.
    bool midiInput = true;
    // The largest editor the screen has room for; 0 x 0 when unknown.
    int roomWidth = 0;
    int roomHeight = 0;
    // The standalone program's text while no audio output is open; sent as
    // "noOutput" in every frame until one is.
    const char* noAudioOutput = nullptr;
};

// Whether the host input carried signal in the last 300 ms.
bool hostAudioAt (const FrameStatus& status, double nowMs);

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

// What the frame pacer needs to know of a frame.
struct FrameSummary;
FrameSummary summariseFrame (bool fresh, const MeterSnapshot& meters, const FrameStatus& status, double nowMs,
                             bool news);

// Builds the "quillmereFrame" payload; keys in the order the page reads them.
// `controllers`: the host's control and program changes since the last frame,
// each as its bytes, for the page's MIDI learn.
juce::var buildPageFrame (bool fresh, const MeterSnapshot& meters, const juce::String& scope,
                          const FrameStatus& status, double nowMs,
                          const std::vector<HostChange>& changes,
                          const std::vector<ControllerEvent>& controllers = {});
