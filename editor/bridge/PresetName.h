#pragma once

#include <juce_core/juce_core.h>

#include <string_view>

// Turns whatever name the page sends into a safe file name. The page cleans
// names by the same rule before it compares them, so a saved preset comes back
// in the list under the name the page expects.
juce::String sanitisePresetName (const juce::String& name);

// Longest cleaned name, in UTF-16 code units as the page counts them.
constexpr int maxPresetNameUnits = 60;

// A file name's bytes as text a user can read: valid UTF-8 stays as it is,
// and each other byte is read as Windows-1252, where such names usually come
// from ("Caf\xe9" shows "Café"). A byte that is not UTF-8 never swallows the
// characters after it.
juce::String readableFileName (std::string_view bytes);
