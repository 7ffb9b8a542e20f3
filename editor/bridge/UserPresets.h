#pragma once

#include <juce_core/juce_core.h>

#include <optional>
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

// What a save or a delete did to the folder, in the list's own terms: the
// page changes its copy of the list by this alone, without a fresh listing.
struct PresetChange
{
    bool ok = false;
    juce::StringArray removed;             // names of listed files that are gone now
    std::optional<PresetListItem> written; // the saved file as the list shows it
};

// Writes the preset under its cleaned name (checked on the disk before it
// replaces the old file, which stays whole when the write fails). Fails,
// touching nothing, when the cleaned name is empty, the text is too large to
// be listed again, or the folder is unusable. Files whose names differ only
// in letter case are removed once the new file is in place.
PresetChange saveUserPreset (const juce::File& folder, const juce::String& name, const juce::String& json);

// Moves every preset file of the name, in any letter case, to the trash. Ok
// when none is left; a name without a file counts as removed.
PresetChange deleteUserPreset (const juce::File& folder, const juce::String& name);

// Creates the folder chain and shows it in the file manager.
void revealPresetsFolder (const juce::File& folder);

// {"list": [{"name", "json"}, ...]}
juce::var presetListPayload (const std::vector<PresetListItem>& items);

// {"action", "name" (as the page sent it), "ok", "removed": [names],
// "item": {"name", "json"} when a file was written}
juce::var presetResultPayload (const juce::String& action, const juce::String& requestedName, const PresetChange& change);
