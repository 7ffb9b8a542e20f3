/*
 * True only for a current device that is open, playing and has an output channel on.
 */
#include "AudioOutput.h"

bool hasOpenAudioOutput (juce::AudioDeviceManager& devices)
{
    auto* device = devices.getCurrentAudioDevice();
    return device != nullptr && device->isOpen() && device->isPlaying()
           && device->getActiveOutputChannels().countNumberOfSetBits() > 0;
}
