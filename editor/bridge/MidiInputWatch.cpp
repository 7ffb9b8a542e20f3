#include "MidiInputWatch.h"

MidiInputWatch::MidiInputWatch (juce::AudioDeviceManager& d) : devices (d), open (anyEnabled (d))
{
    devices.addChangeListener (this);
}

MidiInputWatch::~MidiInputWatch()
{
    devices.removeChangeListener (this);
}

bool MidiInputWatch::anyEnabled (const juce::AudioDeviceManager& devices)
{
    // The manager's state lists every input it has on (and ones it had on
    // that are unplugged now): only those still on count. Asking it spares
    // listing the system's devices.
    const auto state = devices.createStateXml();
    if (state == nullptr)
        return false;
    for (const auto* input : state->getChildWithTagNameIterator ("MIDIINPUT"))
        if (devices.isMidiInputDeviceEnabled (input->getStringAttribute ("identifier")))
            return true;
    return false;
}

void MidiInputWatch::changeListenerCallback (juce::ChangeBroadcaster*)
{
    open = anyEnabled (devices);
}
