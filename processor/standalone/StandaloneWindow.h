#pragma once

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

// JUCE's standalone window with the program's settings.
class StandaloneWindow : public juce::StandaloneFilterWindow
{
public:
    explicit StandaloneWindow (juce::PropertySet& settings);
};
