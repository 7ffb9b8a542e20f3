#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// The built standalone program run as a user runs it, in a home of its own,
// on the test's X server (or with no DISPLAY at all).
class StandaloneRun
{
public:
    explicit StandaloneRun (juce::File home);
    ~StandaloneRun(); // ends a program still running

    bool start (bool withDisplay = true);

    // Settings for the next start: without any audio device (ALSA is given
    // no configuration, so it lists none).
    bool withoutAudioDevices = false;
    void signal (int signal);

    // The program's exit status as waitpid gives it, once it has ended.
    std::optional<int> waitForExit (int timeoutMs);

    juce::String errorOutput() const;
    juce::File settingsFile() const;

    // The saved plug-in state in the settings file, as a tree; invalid when
    // there is none or it does not decode.
    juce::ValueTree savedState() const;

    const juce::File home;
    int pid = 0;
};

// The program's windows as the test's own X connection sees them.
class ProgramScreen
{
public:
    ProgramScreen();
    ~ProgramScreen();

    // The program's top-level window once a window manager framed it.
    bool waitForFramedWindow (int timeoutMs);

    // Framed top-level windows of that name on the screen.
    int countWindowsNamed (const char* name) const;

    juce::Rectangle<int> windowBounds() const; // on the screen
    juce::Rectangle<int> frameBounds() const;  // the window manager's frame around it
    juce::Rectangle<int> editorBounds() const; // the embedded page, on the screen

    // The pixels of an area of the screen, 0xRRGGBB each.
    std::vector<uint32_t> grab (juce::Rectangle<int> area) const;

    // Input as a user gives it, at points on the screen.
    void moveTo (juce::Point<int> p);
    void wheelUp (juce::Point<int> p);
    void press (const char* keyName);
    void drag (juce::Point<int> from, juce::Point<int> to);
    void click (juce::Point<int> p);

    // Runs until the condition holds or the time is up.
    static bool waitUntil (const std::function<bool()>& condition, int timeoutMs);

private:
    void* display = nullptr;
    unsigned long window = 0;
};
