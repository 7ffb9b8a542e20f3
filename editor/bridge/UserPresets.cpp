#include "UserPresets.h"

#include "CheckedFileWrite.h"
#include "ExternalOpener.h"
#include "PresetName.h"
#include "Trash.h"

#include "editor/webview/JsonText.h"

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
            // Whatever the bytes, the text handed on is valid UTF-8.
            auto* data = static_cast<const char*> (bytes.getData());
            auto size = bytes.getSize();
            if (size >= 3 && std::memcmp (data, "\xef\xbb\xbf", 3) == 0)
            {
                data += 3;
                size -= 3;
            }
            json = jsonText::fromUntrustedUtf8 (data, size);
        }

        // A name is what lies before the last dot, so ".quillmerepreset" alone
        // keeps its whole file name.
        auto fileName = file.getFileName();
        auto dot = fileName.lastIndexOfChar ('.');
        auto name = dot > 0 ? fileName.substring (0, dot) : fileName;

        items.push_back ({ name, json });
    }
    return items;
}

bool saveUserPreset (const juce::File& folder, const juce::String& rawName, const juce::String& json)
{
    auto name = sanitisePresetName (rawName);
    if (name.isEmpty() || folder.getFullPathName().isEmpty())
        return false;

    const auto text = withCrLf (json).toStdString();
    if ((juce::int64) text.size() > maxPresetFileBytes)
        return false;

    if (! folder.createDirectory())
        return false;

    auto target = folder.getChildFile (name + presetExtension);
    if (! writeFileChecked (target, text.data(), text.size()))
        return false;

    for (const auto& file : presetFiles (folder))
    {
        auto other = file.getFileName();
        juce::int64 size = 0;
        if (other.equalsIgnoreCase (target.getFileName()) && other != target.getFileName()
            && isRegularFile (file, size))
            file.deleteFile();
    }
    return true;
}

bool deleteUserPreset (const juce::File& folder, const juce::String& rawName)
{
    auto name = sanitisePresetName (rawName);
    if (name.isEmpty() || folder.getFullPathName().isEmpty())
        return false;

    // File names ignore case on the designed platform; find the file whatever
    // its letter case here.
    bool moved = false;
    for (const auto& file : presetFiles (folder))
    {
        juce::int64 size = 0;
        if (file.getFileName().equalsIgnoreCase (name + presetExtension) && isRegularFile (file, size))
            moved = moveFileToTrash (file) || moved;
    }
    return moved;
}

void revealPresetsFolder (const juce::File& folder)
{
    if (folder.getFullPathName().isEmpty() || ! folder.createDirectory())
        return;
    openFolder (folder);
}

juce::var presetListPayload (const std::vector<PresetListItem>& items)
{
    juce::Array<juce::var> list;
    for (const auto& item : items)
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("name", item.name);
        entry->setProperty ("json", item.json);
        list.add (juce::var (entry));
    }

    auto* payload = new juce::DynamicObject();
    payload->setProperty ("list", list);
    return juce::var (payload);
}
