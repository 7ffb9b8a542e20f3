#include "UserPresets.h"

#include "CheckedFileWrite.h"
#include "ExternalOpener.h"
#include "PresetName.h"
#include "Trash.h"

#include "editor/webview/JsonText.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace
{
constexpr std::string_view extension = ".quillmerepreset";

bool usableBase (const juce::File& dir)
{
    auto path = dir.getFullPathName();
    return path.startsWithChar ('/') && dir != juce::File ("/");
}

juce::String withCrLf (const juce::String& text)
{
    return text.replace ("\r\n", "\n").replace ("\r", "\n").replace ("\n", "\r\n");
}

// Matched without regard to case, as the designed platform's file names are.
bool hasPresetExtension (std::string_view fileName)
{
    if (fileName.size() < extension.size())
        return false;
    const auto tail = fileName.substr (fileName.size() - extension.size());
    return std::equal (tail.begin(), tail.end(), extension.begin(),
                       [] (char a, char b) { return (char) std::tolower ((unsigned char) a) == b; });
}

// The hidden file an atomic write goes through before it takes the target's
// place (".<name>_temp<hex>.quillmerepreset"); one is left behind when a
// write is cut short.
bool isTemporaryWrite (std::string_view fileName)
{
    if (fileName.empty() || fileName[0] != '.')
        return false;

    const auto stem = fileName.substr (0, fileName.size() - extension.size());
    const auto marker = stem.rfind ("_temp");
    if (marker == std::string_view::npos || marker == 0)
        return false;
    const auto digits = stem.substr (marker + 5);
    return ! digits.empty() && std::all_of (digits.begin(), digits.end(), [] (char c) { return std::isxdigit ((unsigned char) c); });
}

// A name is what lies before the last dot, so ".quillmerepreset" alone keeps
// its whole file name.
std::string_view stemOf (std::string_view fileName)
{
    return fileName.size() > extension.size() ? fileName.substr (0, fileName.size() - extension.size()) : fileName;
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

juce::var itemPayload (const PresetListItem& item)
{
    auto* entry = new juce::DynamicObject();
    entry->setProperty ("name", item.name);
    entry->setProperty ("json", item.json);
    return juce::var (entry);
}

// What an item takes in the page's script: its JSON and a comma, with every
// quote and backslash escaped once more when the payload becomes a string.
std::size_t listBytesOf (const PresetListItem& item)
{
    const auto json = jsonText::write (itemPayload (item));
    return json.size() + 1 + (std::size_t) std::count_if (json.begin(), json.end(), [] (char c) { return c == '"' || c == '\\'; });
}

bool sameTime (const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}
} // namespace

bool UserPresets::Stamp::operator== (const Stamp& other) const
{
    return device == other.device && inode == other.inode && size == other.size && sameTime (modified, other.modified)
           && sameTime (changed, other.changed);
}

UserPresets::Stamp UserPresets::Stamp::of (const struct stat& st)
{
    return { st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim };
}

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

UserPresets::UserPresets (juce::File f) : folder (std::move (f)), folderPath (folder.getFullPathName().toStdString()) {}

std::string UserPresets::pathOf (const std::string& fileName) const
{
    return folderPath + "/" + fileName;
}

// Names and stamps only: a file is read again by list() when its stamp moved.
void UserPresets::refresh()
{
    DIR* dir = folderPath.empty() ? nullptr : ::opendir (folderPath.c_str());
    if (dir == nullptr)
    {
        entries.clear();
        return;
    }

    const auto scan = ++scans;
    const auto now = ::time (nullptr);
    while (const dirent* d = ::readdir (dir))
    {
        const std::string_view fileName (d->d_name);
        struct stat st
        {};
        // lstat, so a link never counts as a preset: only what we could have written.
        if (! hasPresetExtension (fileName) || ::fstatat (::dirfd (dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0
            || ! S_ISREG (st.st_mode))
            continue;

        if (isTemporaryWrite (fileName))
        {
            if (now - st.st_mtime >= staleTemporarySeconds)
                ::unlinkat (::dirfd (dir), d->d_name, 0);
            continue;
        }

        const auto stamp = Stamp::of (st);
        auto known = entries.find (fileName);
        if (known == entries.end())
            known = entries.emplace (std::string (fileName), Entry {}).first;
        else if (known->second.stamp == stamp)
        {
            known->second.seen = scan;
            continue;
        }
        known->second = Entry { readableFileName (stemOf (fileName)), stamp, {}, 0, scan };
    }
    ::closedir (dir);

    for (auto entry = entries.begin(); entry != entries.end();)
        entry = entry->second.seen == scan ? std::next (entry) : entries.erase (entry);
}

// The names directly in the folder, without a look at each file: a save
// learns of the files it replaces at the cost of the one it writes.
std::vector<std::string> UserPresets::namesOnDisk() const
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir (folderPath.c_str()))
    {
        while (const dirent* d = ::readdir (dir))
            if (hasPresetExtension (d->d_name) && ! isTemporaryWrite (d->d_name))
                names.emplace_back (d->d_name);
        ::closedir (dir);
    }
    return names;
}

// False when the file is no longer one to list. A file that cannot be opened
// is listed with empty text.
bool UserPresets::readEntry (const std::string& fileName, Entry& entry) const
{
    juce::String json;
    const int fd = ::open (pathOf (fileName).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0)
    {
        struct stat st
        {};
        const bool ok = ::fstat (fd, &st) == 0 && S_ISREG (st.st_mode) && st.st_size <= maxPresetFileBytes;
        // One byte past the size: a file that grew since is still never read
        // past the limit.
        std::vector<char> bytes (ok ? (size_t) st.st_size + 1 : 0);
        size_t have = 0;
        while (ok && have < bytes.size())
        {
            const auto n = ::read (fd, bytes.data() + have, bytes.size() - have);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            have += (size_t) n;
        }
        ::close (fd);
        if (! ok || have > (size_t) st.st_size)
            return false;
        entry.stamp = Stamp::of (st);
        json = listedText (bytes.data(), have);
    }

    entry.json = json;
    entry.listBytes = listBytesOf ({ entry.name, json });
    return true;
}

PresetList UserPresets::list()
{
    refresh();

    PresetList result;
    auto room = maxPresetListBytes;
    for (auto& [fileName, entry] : entries)
    {
        if (entry.stamp.size > maxPresetFileBytes)
            continue;

        // Its size is the least a file takes in a list: one that cannot fit is not read.
        const auto least = entry.listBytes > 0 ? entry.listBytes : (std::size_t) entry.stamp.size;
        if (least <= room && ! entry.json.has_value() && ! readEntry (fileName, entry))
            continue;

        if (least > room || entry.listBytes > room)
        {
            entry.json.reset();
            ++result.unlisted;
            continue;
        }
        room -= entry.listBytes;
        result.items.push_back ({ entry.name, *entry.json });
    }
    return result;
}

PresetChange UserPresets::save (const juce::String& rawName, const juce::String& json)
{
    PresetChange change;
    const auto name = sanitisePresetName (rawName);
    if (name.isEmpty() || folderPath.empty())
        return change;

    const auto text = withCrLf (json).toStdString();
    if ((juce::int64) text.size() > maxPresetFileBytes)
        return change;

    if (! folder.createDirectory())
        return change;

    const auto target = folder.getChildFile (name + presetExtension);
    if (! writeFileChecked (target, text.data(), text.size()))
        return change;

    change.ok = true;
    change.written = PresetListItem { name, listedText (text.data(), text.size()) };

    const auto targetName = target.getFileName().toStdString();
    for (const auto& fileName : namesOnDisk())
    {
        if (fileName == targetName)
            continue;
        const auto listed = readableFileName (stemOf (fileName));
        struct stat st
        {};
        if (listed.equalsIgnoreCase (name) && ::lstat (pathOf (fileName).c_str(), &st) == 0 && S_ISREG (st.st_mode)
            && ::unlink (pathOf (fileName).c_str()) == 0)
            change.removed.add (listed);
    }
    return change;
}

PresetChange UserPresets::remove (const juce::String& listedName)
{
    PresetChange change;
    if (folderPath.empty())
        return change;

    refresh();
    auto listedAs = [this] (auto&& matches) {
        std::vector<std::string> files;
        for (const auto& [fileName, entry] : entries)
            if (matches (entry.name))
                files.push_back (fileName);
        return files;
    };

    // A name the page no longer lists, or one sent as typed: the files of
    // its cleaned form, in any letter case, as file names on the designed
    // platform ignore case.
    auto targets = listedAs ([&] (const juce::String& name) { return name == listedName; });
    if (targets.empty())
    {
        const auto cleaned = sanitisePresetName (listedName);
        if (cleaned.isEmpty())
            return change;
        targets = listedAs ([&] (const juce::String& name) { return name.equalsIgnoreCase (cleaned); });
    }

    for (const auto& fileName : targets)
        if (moveFileToTrash (pathOf (fileName)))
            change.removed.add (entries[fileName].name);

    // Done only when nothing is left under the name, whatever the trash said.
    refresh();
    change.ok = listedAs ([&] (const juce::String& name) { return name == listedName; }).empty()
                && std::none_of (targets.begin(), targets.end(), [this] (const std::string& f) { return entries.count (f) > 0; });
    if (targets.empty())
        change.removed.add (listedName);
    return change;
}

void UserPresets::reveal()
{
    if (folderPath.empty() || ! folder.createDirectory())
        return;
    openFolder (folder);
}

juce::var presetListPayload (const PresetList& list)
{
    juce::Array<juce::var> items;
    for (const auto& item : list.items)
        items.add (itemPayload (item));

    auto* payload = new juce::DynamicObject();
    payload->setProperty ("list", items);
    if (list.unlisted > 0)
        payload->setProperty ("unlisted", list.unlisted);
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
