#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// One entry of the "quillmerePresets" list.
struct PresetListItem
{
    juce::String name; // the file name without its extension
    juce::String json; // the whole file
};

constexpr juce::int64 maxPresetFileBytes = 262144;
inline const juce::String presetExtension { ".quillmerepreset" };

// "Vask Moor"/"QUILLMERE"/"Presets" in the user's documents folder. Returns an
// empty File when no usable documents folder exists: the chain is never
// resolved against the file system's root.
juce::File getPresetsFolder();

// Same, from a given documents folder (the seam the tests use).
juce::File presetsFolderIn (const juce::File& documents);

// Every regular preset file directly in the folder, within the size limit, in
// directory order. An absent folder gives an empty list.
std::vector<PresetListItem> listUserPresets (const juce::File& folder);

// Writes the preset under its cleaned name, checked on the disk before it
// replaces the old file, which stays whole when the write fails. Returns
// false, touching nothing,
// when the cleaned name is empty, the text is too large to be listed again, or
// the folder is unusable. A file whose name differs only in letter case is
// removed only after the new file is in place.
bool saveUserPreset (const juce::File& folder, const juce::String& name, const juce::String& json);

// Moves the preset file to the trash. False when nothing was moved.
bool deleteUserPreset (const juce::File& folder, const juce::String& name);

// Creates the folder chain and shows it in the file manager.
void revealPresetsFolder (const juce::File& folder);

// {"list": [{"name", "json"}, ...]}
juce::var presetListPayload (const std::vector<PresetListItem>& items);
