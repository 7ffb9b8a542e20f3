#include "UserPresets.h"

#include "CheckedFileWrite.h"
#include "ExternalOpener.h"
#include "PresetName.h"
#include "Trash.h"

#include "editor/webview/JsonText.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>

namespace
{
// lstat, so a link never counts as a preset: only what we could have written.
bool isRegularFile (const juce::File& f, juce::int64& size)
{
    struct stat st
    {};
    if (lstat (f.getFullPathName().toRawUTF8(), &st) != 0 || ! S_ISREG (st.st_mode))
        return false;
    size = (juce::int64) st.st_size;
    return true;
}

bool usableBase (const juce::File& dir)
{
    auto path = dir.getFullPathName();
    return path.startsWithChar ('/') && dir != juce::File ("/");
}

juce::String withCrLf (const juce::String& text)
{
    return text.replace ("\r\n", "\n").replace ("\r", "\n").replace ("\n", "\r\n");
}

// The hidden file an atomic write goes through before it takes the target's
// place (".<name>_temp<hex>.quillmerepreset"); one is left behind when a
// write is cut short.
bool isTemporaryWrite (const juce::String& fileName)
{
    if (! fileName.startsWithChar ('.'))
        return false;

    const auto stem = fileName.dropLastCharacters (presetExtension.length());
    const auto marker = stem.lastIndexOf ("_temp");
    const auto digits = stem.substring (marker + 5);
    return marker > 0 && digits.isNotEmpty() && digits.containsOnly ("0123456789abcdefABCDEF");
}

// A name is what lies before the last dot, so ".quillmerepreset" alone keeps
// its whole file name.
juce::String listedName (const juce::File& file)
{
    const auto fileName = file.getFileName();
    const auto dot = fileName.lastIndexOfChar ('.');
    return dot > 0 ? fileName.substring (0, dot) : fileName;
}

// Whatever the bytes, the text handed on is valid UTF-8, without a BOM.
juce::String listedText (const char* data, size_t size)
{
    if (size >= 3 && std::memcmp (data, "\xef\xbb\xbf", 3) == 0)
    {
        data += 3;
        size -= 3;
    }
    return jsonText::fromUntrustedUtf8 (data, size);
}

// The entries directly in the folder whose names equal fileName ignoring
// case. Names only, without a look at each file: a save or delete costs the
// one file it touches however many presets the folder holds.
juce::Array<juce::File> entriesNamedLike (const juce::File& folder, const juce::String& fileName)
{
    juce::Array<juce::File> entries;
    DIR* dir = ::opendir (folder.getFullPathName().toRawUTF8());
    if (dir == nullptr)
        return entries;
    while (const dirent* entry = ::readdir (dir))
    {
        const juce::String name (juce::CharPointer_UTF8 (entry->d_name));
        if (name.equalsIgnoreCase (fileName))
            entries.add (folder.getChildFile (name));
    }
    ::closedir (dir);
    return entries;
}

juce::Array<juce::File> presetFiles (const juce::File& folder)
{
    juce::Array<juce::File> files;
    if (folder.getFullPathName().isEmpty() || ! folder.isDirectory())
        return files;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
    {
        auto file = entry.getFile();
        if (file.getFileName().endsWithIgnoreCase (presetExtension) && ! isTemporaryWrite (file.getFileName()))
            files.add (file);
    }
    return files;
}
} // namespace

juce::File presetsFolderIn (const juce::File& documents)
{
    if (! usableBase (documents))
        return {};
    return documents.getChildFile ("Vask Moor").getChildFile ("QUILLMERE").getChildFile ("Presets");
}

juce::File getPresetsFolder()
{
    // An unset or empty HOME makes "~/Documents" land at the root.
    auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    if (! usableBase (home))
        return {};
    return presetsFolderIn (juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));
}

std::vector<PresetListItem> listUserPresets (const juce::File& folder)
{
    std::vector<PresetListItem> items;

    for (const auto& file : presetFiles (folder))
    {
        juce::int64 size = 0;
        if (! isRegularFile (file, size) || size > maxPresetFileBytes)
            continue;

        // Read one byte past the limit: a file that grew since the size check
        // is still never read whole.
        juce::String json;
        juce::FileInputStream in (file);
        if (in.openedOk())
        {
            juce::MemoryBlock bytes;
            in.readIntoMemoryBlock (bytes, (ssize_t) maxPresetFileBytes + 1);
            if ((juce::int64) bytes.getSize() > maxPresetFileBytes)
                continue;
            json = listedText (static_cast<const char*> (bytes.getData()), bytes.getSize());
        }

        items.push_back ({ listedName (file), json });
    }
    return items;
}

PresetChange saveUserPreset (const juce::File& folder, const juce::String& rawName, const juce::String& json)
{
    PresetChange change;
    auto name = sanitisePresetName (rawName);
    if (name.isEmpty() || folder.getFullPathName().isEmpty())
        return change;

    const auto text = withCrLf (json).toStdString();
    if ((juce::int64) text.size() > maxPresetFileBytes)
        return change;

    if (! folder.createDirectory())
        return change;

    auto target = folder.getChildFile (name + presetExtension);
    if (! writeFileChecked (target, text.data(), text.size()))
        return change;

    change.ok = true;
    change.written = PresetListItem { listedName (target), listedText (text.data(), text.size()) };

    for (const auto& file : entriesNamedLike (folder, target.getFileName()))
    {
        juce::int64 size = 0;
        if (file.getFileName() != target.getFileName() && isRegularFile (file, size) && file.deleteFile())
            change.removed.add (listedName (file));
    }
    return change;
}

PresetChange deleteUserPreset (const juce::File& folder, const juce::String& rawName)
{
    PresetChange change;
    auto name = sanitisePresetName (rawName);
    if (name.isEmpty() || folder.getFullPathName().isEmpty())
        return change;

    // File names ignore case on the designed platform; find the file whatever
    // its letter case here.
    change.ok = true;
    for (const auto& file : entriesNamedLike (folder, name + presetExtension))
    {
        juce::int64 size = 0;
        if (! isRegularFile (file, size))
            continue;
        if (moveFileToTrash (file))
            change.removed.add (listedName (file));
        else
            change.ok = false;
    }
    if (change.ok && change.removed.isEmpty())
        change.removed.add (name);
    return change;
}

void revealPresetsFolder (const juce::File& folder)
{
    if (folder.getFullPathName().isEmpty() || ! folder.createDirectory())
        return;
    openFolder (folder);
}

namespace
{
juce::var itemPayload (const PresetListItem& item)
{
    auto* entry = new juce::DynamicObject();
    entry->setProperty ("name", item.name);
    entry->setProperty ("json", item.json);
    return juce::var (entry);
}
} // namespace

juce::var presetListPayload (const std::vector<PresetListItem>& items)
{
    juce::Array<juce::var> list;
    for (const auto& item : items)
        list.add (itemPayload (item));

    auto* payload = new juce::DynamicObject();
    payload->setProperty ("list", list);
    return juce::var (payload);
}

juce::var presetResultPayload (const juce::String& action, const juce::String& requestedName, const PresetChange& change)
{
    auto* payload = new juce::DynamicObject();
    payload->setProperty ("action", action);
    payload->setProperty ("name", requestedName);
    payload->setProperty ("ok", change.ok);
    juce::Array<juce::var> removed;
    for (const auto& name : change.removed)
        removed.add (name);
    payload->setProperty ("removed", removed);
    if (change.written)
        payload->setProperty ("item", itemPayload (*change.written));
    return juce::var (payload);
}
