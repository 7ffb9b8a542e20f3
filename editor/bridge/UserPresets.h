#pragma once

#include "PageProtocol.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

struct stat;

// One entry of the "quillmerePresets" list.
struct PresetListItem
{
    juce::String name; // the file name without its extension, readable
    juce::String json; // the whole file
};

constexpr juce::int64 maxPresetFileBytes = 262144;
// The most one list carries, counted as the page's script carries it (the
// payload's JSON written once more as a string). Several lists in a row stay
// well within what the link to the page holds.
constexpr std::size_t maxPresetListBytes = (std::size_t) pageProtocol::limits::presetListBytes;
// A temporary file of a write cut short is cleared once it is this old: no
// write of a preset takes that long.
constexpr int staleTemporarySeconds = 600;
inline const juce::String presetExtension { ".quillmerepreset" };

// "Vask Moor"/"QUILLMERE"/"Presets" in the user's documents folder. Returns an
// empty File when no usable documents folder exists: the chain is never
// resolved against the file system's root.
juce::File getPresetsFolder();

// Same, from a given documents folder (the seam the tests use).
juce::File presetsFolderIn (const juce::File& documents);

struct PresetList
{
    std::vector<PresetListItem> items; // in the order of the files' names
    int unlisted = 0;                  // presets left out to keep within maxPresetListBytes
};

// What a save or a delete did to the folder, in the list's own terms.
struct PresetChange
{
    bool ok = false;
    juce::StringArray removed;             // names of listed files that are gone now
    std::optional<PresetListItem> written; // the saved file as the list shows it
};

// The user preset folder, its listing held in memory: each use first brings
// it up to date from the folder's entries and their stamps, so a file is read
// again only when it changed, whoever changed it. Files are named by their
// bytes on the disk, so one whose name is not UTF-8, or holds characters the
// name cleaner drops, is listed readably and deleted by the name it was
// listed under. Message thread only.
class UserPresets
{
public:
    explicit UserPresets (juce::File folder);

    // Every regular preset file directly in the folder, within the size limit
    // per file and maxPresetListBytes in all. Clears temporary files that cut
    // writes left behind. An absent folder gives an empty list.
    PresetList list();

    // Writes the preset under its cleaned name (checked on the disk before it
    // replaces the old file, which stays whole when the write fails). Fails,
    // touching nothing, when the cleaned name is empty, the text is too large
    // to be listed again, or the folder is unusable. Files listed under the
    // same name in another letter case are removed once the new file is in
    // place.
    PresetChange save (const juce::String& name, const juce::String& json);

    // Moves the files listed under this exact name to the trash; when none
    // is, those listed under its cleaned form in any letter case. Ok only
    // when no file is listed under the name afterwards.
    PresetChange remove (const juce::String& listedName);

    // Creates the folder chain and shows it in the file manager.
    void reveal();

private:
    struct Stamp
    {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified {};
        timespec changed {};
        static Stamp of (const struct stat&);
        bool operator== (const Stamp&) const;
    };

    struct Entry
    {
        juce::String name;
        Stamp stamp;
        std::optional<juce::String> json; // held while the file is listed
        std::size_t listBytes = 0;        // what the file takes in a list; 0 until read
        unsigned seen = 0;                // the last scan that found the file
    };

    void refresh();
    std::vector<std::string> namesOnDisk() const;
    bool readEntry (const std::string& fileName, Entry& entry) const;
    std::string pathOf (const std::string& fileName) const;

    const juce::File folder;
    const std::string folderPath;
    std::map<std::string, Entry, std::less<>> entries; // by the file's name on the disk
    unsigned scans = 0;
};

// {"list": [{"name", "json"}, ...]}, and "unlisted" when presets were left out.
juce::var presetListPayload (const PresetList& list);

// {"action", "name" (as the page sent it), "ok", "removed": [names],
// "item": {"name", "json"} when a file was written}
juce::var presetResultPayload (const juce::String& action, const juce::String& requestedName, const PresetChange& change);
