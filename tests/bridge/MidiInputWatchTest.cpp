// Whether the standalone program can hear MIDI, without MIDI hardware: a
// manager with no input on, and one whose saved state lists an input that is
// no longer there.
#include "editor/bridge/MidiInputWatch.h"

#include <gtest/gtest.h>

TEST (MidiInputWatchTest, OnlyInputsThatAreOnCount)
{
    juce::AudioDeviceManager devices;
    EXPECT_FALSE (MidiInputWatch::anyEnabled (devices));

    // A state saved with an input that is unplugged now: the manager keeps
    // listing it, but nothing can arrive from it.
    juce::XmlElement saved ("DEVICESETUP");
    auto* input = saved.createNewChildElement ("MIDIINPUT");
    input->setAttribute ("name", "Gone Keys");
    input->setAttribute ("identifier", "gone-keys-1");
    devices.initialise (0, 0, &saved, false);

    MidiInputWatch watch (devices);
    EXPECT_FALSE (watch.anyOpen());
    devices.setMidiInputDeviceEnabled ("gone-keys-1", true);
    EXPECT_FALSE (MidiInputWatch::anyEnabled (devices));
}
