#pragma once

#include <juce_core/juce_core.h>

// Turns whatever name the page sends into a safe file name. The page cleans
// names by the same rule before it compares them, so a saved preset comes back
// in the list under the name the page expects.
juce::String sanitisePresetName (const juce::String& name);

// Longest cleaned name, in UTF-16 code units as the page counts them.
constexpr int maxPresetNameUnits = 60;
