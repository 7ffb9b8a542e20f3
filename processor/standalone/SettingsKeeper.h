#pragma once

#include "processor/standalone/SaveDebounce.h"
#include "processor/standalone/SettingsWriter.h"

#include <juce_events/juce_events.h>

class SettingsFile;
class StandaloneWindow;

// Keeps the settings file close to what the program holds while it runs, so
// a crash or a lost display loses at most the last few seconds: every tick
// it takes the plug-in's state, the audio setup and the window's position,
// and once a change has rested it hands them to the writer, whose thread
// makes the file's text. Message thread only.
class SettingsKeeper : private juce::Timer
{
public:
    static constexpr int tickMs = 250;
    static constexpr uint32_t restMs = 1000, maxWaitMs = 3000;

    SettingsKeeper (SettingsFile& settings, SettingsWriter& writer);
    ~SettingsKeeper() override;

    // The window whose state is kept; nullptr stops the ticks.
    void keep (StandaloneWindow* window);

    // Takes what the window holds now.
    void takeCurrent();

    // One tick at nowMs: takes what is current and posts a write when due.
    void tick (uint32_t nowMs);

    // What the file is to hold now.
    SettingsWriter::Snapshot snapshot() const;

private:
    void timerCallback() override;

    SettingsFile& settings;
    SettingsWriter& writer;
    StandaloneWindow* window = nullptr;
    SaveDebounce debounce { restMs, maxWaitMs };
    int changesSeen = 0;
    int stateChanges = 0;
    juce::MemoryBlock lastState;
};
