#pragma once

#include "processor/standalone/SaveDebounce.h"

#include <juce_events/juce_events.h>

class SettingsFile;
class SettingsWriter;
class StandaloneWindow;

// Keeps the settings file close to what the program holds while it runs, so
// a crash or a lost display loses at most the last few seconds: every tick
// it takes the plug-in's state, the audio setup and the window's position
// into the settings, and once a change has rested it hands the file's text
// to the writer. Message thread only.
class SettingsKeeper : private juce::Timer
{
public:
    static constexpr int tickMs = 250;
    static constexpr uint32_t restMs = 1000, maxWaitMs = 3000;

    SettingsKeeper (SettingsFile& settings, SettingsWriter& writer);
    ~SettingsKeeper() override;

    // The window whose state is kept; nullptr stops the ticks.
    void keep (StandaloneWindow* window);

    // Takes what the window holds into the settings now.
    void takeCurrent();

    // One tick at nowMs: takes what is current and posts a write when due.
    void tick (uint32_t nowMs);

private:
    void timerCallback() override;

    SettingsFile& settings;
    SettingsWriter& writer;
    StandaloneWindow* window = nullptr;
    SaveDebounce debounce { restMs, maxWaitMs };
    int changesSeen = 0;
    juce::MemoryBlock lastState;
};
