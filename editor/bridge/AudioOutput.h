#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

// Whether the device manager has an audio device running with at least one
// output channel: without one, the standalone program plays into nothing.
bool hasOpenAudioOutput (juce::AudioDeviceManager& devices);
