#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

// Whether any MIDI input of a device manager is on: the standalone program
// hears only the inputs chosen in its Audio/MIDI Settings. Asked again each
// time the manager reports a change. Message thread; the manager must
// outlive the watch.
class MidiInputWatch : private juce::ChangeListener
{
public:
    explicit MidiInputWatch (juce::AudioDeviceManager& devices);
    ~MidiInputWatch() override;

    bool anyOpen() const { return open; }

    // Whether the manager has at least one MIDI input on now.
    static bool anyEnabled (const juce::AudioDeviceManager& devices);

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    juce::AudioDeviceManager& devices;
    bool open = false;
};
