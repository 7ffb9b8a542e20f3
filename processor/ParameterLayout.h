#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The host's view of the parameters: 33 floats 0..1 in table order, then
// the boolean "bypass".
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// Default as the host sees it: a choice default divided by (choices - 1),
// a continuous default as it is.
float getDefaultNormalisedValue (int index);

juce::String getParameterName (int index);
juce::String getParameterId (int index);
