#pragma once

#include <juce_core/juce_core.h>

// Everything the fallback panel's "Copy details" text reports, taken at the
// moment the panel is built.
struct DiagnosticsInfo
{
    juce::String reason;
    bool engineStopped = false; // it ran, then stopped
    juce::String loadError;
    int resourcesServed = 0;
    bool showing = false;
    bool hasNativeWindow = false;
    bool rebuiltOnce = false;
    juce::String runtimeVersion;  // empty when the runtime was not found
    juce::uint32 runtimeCode = 0; // why it was not found
    bool runtimePending = false;  // still being asked
    bool probeStarted = false;
    juce::String probeEnvironment;
    juce::String probeView;
    juce::String pageState; // how far the page got, for the probe line
    juce::String format;
    juce::String host;
    juce::String system;
    double sampleRate = 0.0;
};

juce::String buildDiagnostics (const DiagnosticsInfo& info);

// "<OS> · <device> · <n> cores" for this machine (the processor model where
// the system names no device).
juce::String describeSystem();
juce::String describeSystem (const juce::String& os, const juce::String& device, const juce::String& cpu, int cores);
