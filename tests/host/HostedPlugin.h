#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// The first plug-in a format finds at `id` (a bundle's path, an LV2 URI),
// made as a host makes it; null when there is none.
inline std::unique_ptr<juce::AudioPluginInstance> loadPlugin (juce::AudioPluginFormat& format, const juce::String& id,
                                                              double rate, int block)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, id);
    if (types.isEmpty())
        return nullptr;
    juce::String error;
    return format.createInstanceFromDescription (*types[0], rate, block, error);
}
