/*
 * Tests UserPresets on a real temporary folder. It covers where the presets folder lies, and how
 * save cleans names, writes CRLF and replaces case variants without losing data when a write
 * fails. It also covers how list filters, bounds and re-reads files, how remove sends files to the
 * trash, and the JSON payloads built for the page. Each test gets a fresh root and a UserPresets
 * on that root's Presets folder, and the root is deleted in TearDown. Trashed files land under
 * XDG_DATA_HOME, which the test main points at a folder of its own.
 */
#include "editor/bridge/UserPresets.h"
#include "editor/webview/JsonText.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <optional>

namespace
{
class UserPresetsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A new root for every test, so no test sees another test's files.
        root = juce::File (juce::String (makeTempFolder ("quillmere-presets-")));
        folder = presetsFolderIn (root);
        // presets is an optional so it can be built here, once the folder path is known.
        presets.emplace (folder);
    }

    void TearDown() override { root.deleteRecursively(); }

    // Sorted case-sensitively, so the checks do not depend on the order list returns.
    juce::StringArray listedNames()
    {
        juce::StringArray names;
        for (const auto& item : presets->list().items)
            names.add (item.name);
        names.sort (false);
        return names;
    }

    // Every entry directly in the folder, files and directories alike, so leftover temporary files
    // show up.
    juce::StringArray filesOnDisk() const
    {
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
            names.add (f.getFileName());
        names.sort (false);
        return names;
    }

    void writeFile (const juce::String& fileName, size_t bytes)
    {
        folder.createDirectory();
        // The true argument zero-fills the block, so the file holds that many zero bytes.
        juce::MemoryBlock block (bytes, true);
        folder.getChildFile (fileName).replaceWithData (block.getData(), block.getSize());
    }

    // A file whose name is given as the file system's bytes, which need not be UTF-8.
    std::string writeRawName (const std::string& fileName, const std::string& text)
    {
        folder.createDirectory();
        // POSIX open is used so the name's bytes reach the file system as given, with no
        // conversion through juce::String.
        const auto path = folder.getFullPathName().toStdString() + "/" + fileName;
        const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // EXPECT and not ASSERT: gtest's ASSERT macros cannot be used in a function that returns a
        // value.
        EXPECT_GE (fd, 0) << path;
        EXPECT_EQ (::write (fd, text.data(), text.size()), (ssize_t) text.size());
        ::close (fd);
        return path;
    }

    juce::File root, folder;
    std::optional<UserPresets> presets;
};

TEST_F (UserPresetsTest, FolderChainLiesInTheDocumentsFolder)
{
    // The presets folder is two named levels down from the documents folder given.
    EXPECT_EQ (folder, root.getChildFile ("Vask Moor/QUILLMERE/Presets"));
}

TEST_F (UserPresetsTest, MissingDocumentsFolderNeverResolvesToTheRoot)
{
    // An empty or root documents folder yields an empty File and never a folder under /.
    EXPECT_EQ (presetsFolderIn (juce::File()), juce::File());
    EXPECT_EQ (presetsFolderIn (juce::File ("/")), juce::File());

    const juce::String home = getenv ("HOME") != nullptr ? getenv ("HOME") : "";
    // HOME is cleared so the documents folder cannot be resolved. It is restored before any check,
    // so a failing check cannot leave it cleared.
    setenv ("HOME", "", 1);
    const auto folderWithoutHome = getPresetsFolder();
    setenv ("HOME", home.toRawUTF8(), 1);

    EXPECT_EQ (folderWithoutHome, juce::File());
    // A UserPresets on the empty File fails every save and delete and lists nothing.
    UserPresets nowhere (folderWithoutHome);
    EXPECT_FALSE (nowhere.save ("Kit", "{}").ok);
    EXPECT_FALSE (nowhere.remove ("Kit").ok);
    EXPECT_TRUE (nowhere.list().items.empty());
}

TEST_F (UserPresetsTest, SaveCleansTheNameAndWritesCrLf)
{
    // The name is cleaned as in the name cleaner's own tests. The lone LF in the text is written
    // as CRLF.
    ASSERT_TRUE (presets->save ("  ..Big: Room?  ", "{\"v\":1,\n\"name\":\"Big Room\"}").ok);

    const auto file = folder.getChildFile ("Big Room.quillmerepreset");
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    EXPECT_EQ (bytes.toString(), "{\"v\":1,\r\n\"name\":\"Big Room\"}");

    const auto items = presets->list().items;
    ASSERT_EQ (items.size(), 1u);
    EXPECT_EQ (items[0].name, "Big Room");
    // list returns the text as stored, CRLF included.
    EXPECT_EQ (items[0].json, "{\"v\":1,\r\n\"name\":\"Big Room\"}");
}

TEST_F (UserPresetsTest, EmptyCleanedNameTouchesNothing)
{
    // A name that cleans to empty fails both calls before the folder is even created.
    EXPECT_FALSE (presets->save (" :..?* ", "{}").ok);
    EXPECT_FALSE (presets->remove (" :..?* ").ok);
    EXPECT_FALSE (folder.exists());
    EXPECT_TRUE (presets->list().items.empty());
}

TEST_F (UserPresetsTest, CaseOnlyRenameReplacesTheOldFileAfterWriting)
{
    ASSERT_TRUE (presets->save ("big room", "{\"old\":1}").ok);
    // A second spelling differing only in case, which a case-sensitive file system allows.
    writeFile ("BIG ROOM.QUILLMEREPRESET", 2);
    const auto renamed = presets->save ("Big Room", "{\"new\":1}");
    ASSERT_TRUE (renamed.ok);
    // Saving "Big Room" leaves only that spelling; both older case variants are gone.
    EXPECT_EQ (filesOnDisk(), juce::StringArray ("Big Room.quillmerepreset"));
    EXPECT_EQ (folder.getChildFile ("Big Room.quillmerepreset").loadFileAsString(), "{\"new\":1}");
    // The change names what a fresh listing would no longer show, and what it would show.
    auto removed = renamed.removed;
    removed.sort (false);
    EXPECT_EQ (removed, juce::StringArray ("BIG ROOM", "big room"));
    ASSERT_TRUE (renamed.written.has_value());
    EXPECT_EQ (renamed.written->name, "Big Room");
    EXPECT_EQ (renamed.written->json, "{\"new\":1}");

    const auto again = presets->save ("Big Room", "{\"again\":\n1}");
    ASSERT_TRUE (again.ok);
    // Saving the same spelling again reports nothing removed.
    EXPECT_TRUE (again.removed.isEmpty());
    EXPECT_EQ (filesOnDisk(), juce::StringArray ("Big Room.quillmerepreset"));
    // written holds the text exactly as list reads it back.
    EXPECT_EQ (again.written->json, presets->list().items[0].json);
}

// Writes past the limit fail as on a full disk: short, then with an error.
class FileSizeLimit
{
public:
    // Lowers the soft file-size limit of this process. SIGXFSZ is ignored, so a write past the
    // limit fails with an error instead of ending the process.
    explicit FileSizeLimit (rlim_t bytes)
    {
        getrlimit (RLIMIT_FSIZE, &previous);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit limit = previous;
        limit.rlim_cur = bytes;
        setrlimit (RLIMIT_FSIZE, &limit);
    }
    // Puts back both the limit and the signal handler as they were before.
    ~FileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

private:
    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
};

TEST_F (UserPresetsTest, ASaveTheDiskCannotHoldKeepsTheOldPresetWhole)
{
    const juce::String old = R"({"v":1,"name":"Kick","p":{"drive":0.25,"crunch":0.5}})";
    ASSERT_TRUE (presets->save ("Kick", old).ok);
    const auto longer = old.replace ("0.5", "0.123456789012345678901234567890");

    // Limits of 0 bytes, 16 bytes and the old file's length are all too small for the longer text,
    // so each cuts the write at a different point.
    for (const rlim_t room : { rlim_t (0), rlim_t (16), rlim_t (old.length()) })
    {
        SCOPED_TRACE (room);
        PresetChange change;
        {
            // Scoped so that the limit is lifted before the checks read the files.
            FileSizeLimit full (room);
            change = presets->save ("Kick", longer);
        }
        EXPECT_FALSE (change.ok);
        EXPECT_FALSE (change.written.has_value());
        // The old text is still whole, and no temporary file is left beside it.
        EXPECT_EQ (folder.getChildFile ("Kick.quillmerepreset").loadFileAsString(), old);
        EXPECT_EQ (filesOnDisk(), juce::StringArray ("Kick.quillmerepreset"));
    }
}

TEST_F (UserPresetsTest, AFailedWriteKeepsTheOtherCaseFile)
{
    ASSERT_TRUE (presets->save ("big room", "{\"old\":1}").ok);
    // One byte over maxPresetFileBytes is refused before the lowercase file is replaced.
    const auto tooLarge = juce::String::repeatedString ("x", (int) maxPresetFileBytes + 1);
    EXPECT_FALSE (presets->save ("Big Room", tooLarge).ok);
    EXPECT_EQ (filesOnDisk(), juce::StringArray ("big room.quillmerepreset"));
}

TEST_F (UserPresetsTest, SizeLimitIsTheSameForSavingAndListing)
{
    // A file of exactly maxPresetFileBytes is listed, and one byte more is not.
    writeFile ("exact.quillmerepreset", (size_t) maxPresetFileBytes);
    writeFile ("over.quillmerepreset", (size_t) maxPresetFileBytes + 1);
    EXPECT_EQ (listedNames(), juce::StringArray ("exact"));

    EXPECT_TRUE (presets->save ("fits", juce::String::repeatedString ("x", (int) maxPresetFileBytes)).ok);
    // Line ends grow by one byte each when written: the written size counts.
    EXPECT_FALSE (presets->save ("grows", juce::String::repeatedString ("x", (int) maxPresetFileBytes - 1) + "\n").ok);
    // Worked case: max−1 x's plus "\n" is max characters, but as CRLF it is max+1 bytes, so the
    // save fails and leaves no file.
    EXPECT_FALSE (folder.getChildFile ("grows.quillmerepreset").exists());
}

TEST_F (UserPresetsTest, ListsRegularPresetFilesDirectlyInTheFolderOnly)
{
    // A file named only by the extension lists under its full name. The extension matches in any
    // case.
    writeFile (".quillmerepreset", 2);
    writeFile ("Kick.QUILLMEREPRESET", 2);
    writeFile ("notes.txt", 2);
    folder.getChildFile ("Sub.quillmerepreset").createDirectory();
    folder.getChildFile ("Sub.quillmerepreset/inner.quillmerepreset").replaceWithText ("{}");
    writeFile ("target.bin", 2);
    ASSERT_EQ (symlink (folder.getChildFile ("target.bin").getFullPathName().toRawUTF8(),
                        folder.getChildFile ("Link.quillmerepreset").getFullPathName().toRawUTF8()),
               0);

    // Other extensions, directories, files inside subfolders and symlinks are all left out.
    EXPECT_EQ (listedNames(), juce::StringArray (".quillmerepreset", "Kick"));
}

TEST_F (UserPresetsTest, OneStrayFileNeitherHidesTheOthersNorBreaksTheList)
{
    ASSERT_TRUE (presets->save ("Good", R"({"v":1,"name":"Good","p":{}})").ok);
    // Holds a control character and two bytes that are not valid UTF-8.
    const char stray[] = "{\"name\":\"bell\x07 and \xff\xfe\",\"p\":{}}";
    // sizeof counts the terminating NUL, so one is taken off.
    folder.getChildFile ("Stray.quillmerepreset").replaceWithData (stray, sizeof stray - 1);

    EXPECT_EQ (listedNames(), juce::StringArray ("Good", "Stray"));

    for (const auto& item : presets->list().items)
    {
        if (item.name != "Stray")
            continue;
        // The file is still listed: the control character stays, and each invalid byte becomes one
        // U+FFFD.
        EXPECT_EQ (item.json, juce::String::fromUTF8 ("{\"name\":\"bell\x07 and \xef\xbf\xbd\xef\xbf\xbd\",\"p\":{}}"));
    }

    // The whole list reaches the page as strict JSON.
    const auto json = jsonText::write (presetListPayload (presets->list()));
    EXPECT_NE (json.find ("bell\\u0007"), std::string::npos) << json;
    // No raw byte below 0x20 is left in the JSON text.
    for (unsigned char c : json)
        ASSERT_GE (c, 0x20) << json;
}

// What an atomic write leaves behind when it is cut short is never listed,
// and goes once it is older than any write takes.
TEST_F (UserPresetsTest, TemporaryFilesOfCutWritesAreClearedOnceStale)
{
    ASSERT_TRUE (presets->save ("Good", R"({"v":1,"name":"Good","p":{}})").ok);
    const auto stale = folder.getChildFile (".Good_temp3f2a91c0.quillmerepreset");
    const auto fresh = folder.getChildFile (".Good_tempa1.quillmerepreset");
    stale.replaceWithText ("{\"half");
    fresh.replaceWithText ("{\"half");
    // Only this copy is made older than staleTemporarySeconds.
    ASSERT_TRUE (stale.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::seconds (staleTemporarySeconds + 1)));

    // Neither temporary file is listed, and only the stale one is deleted.
    EXPECT_EQ (listedNames(), juce::StringArray ("Good"));
    EXPECT_FALSE (stale.exists());
    EXPECT_TRUE (fresh.exists());
}

TEST_F (UserPresetsTest, AFileChangedOnTheDiskIsReadAgain)
{
    ASSERT_TRUE (presets->save ("Kick", R"({"v":1})").ok);
    ASSERT_EQ (presets->list().items[0].json, R"({"v":1})");

    // Rewritten in place by another program, same size, then replaced whole.
    writeRawName ("Kick.quillmerepreset", R"({"v":2})");
    EXPECT_EQ (presets->list().items[0].json, R"({"v":2})");
    folder.getChildFile ("Kick.quillmerepreset").replaceWithText (R"({"v":3,"p":{}})");
    EXPECT_EQ (presets->list().items[0].json, R"({"v":3,"p":{}})");
}

TEST_F (UserPresetsTest, DeleteMovesTheFileToTheTrash)
{
    ASSERT_TRUE (presets->save ("Snare Room", "{}").ok);
    // The name matches in any case, and the reply names the file as it was listed.
    const auto deleted = presets->remove ("snare room");
    EXPECT_TRUE (deleted.ok);
    EXPECT_EQ (deleted.removed, juce::StringArray ("Snare Room"));
    EXPECT_TRUE (filesOnDisk().isEmpty());

    // The trash uses the files subfolder under XDG_DATA_HOME's Trash.
    const juce::File trash (juce::String (getenv ("XDG_DATA_HOME")) + "/Trash/files/Snare Room.quillmerepreset");
    EXPECT_TRUE (trash.existsAsFile());
    trash.deleteFile();

    // Nothing left of that name: done, and the name is no longer listed.
    const auto again = presets->remove ("Snare Room");
    // Removing a name that has no file succeeds and still reports the name removed.
    EXPECT_TRUE (again.ok);
    EXPECT_EQ (again.removed, juce::StringArray ("Snare Room"));
}

// Files the product did not write: listed readably, without a piece of the
// extension in the name, and deleted by the name they were listed under.
struct ForeignName
{
    const char* what;
    std::string fileName; // bytes on the disk
    const char* listed;   // UTF-8
};

// fileName holds the bytes on disk and listed holds the UTF-8 the listing must show. Names the
// cleaner would change are listed as they stand.
const ForeignName foreignNames[] = {
    { "Latin-1", "Caf\xe9.quillmerepreset", "Caf\xc3\xa9" },
    { "Windows-1252 quotes and an unused byte", "\x93Hit\x94\x81.quillmerepreset", "\xe2\x80\x9cHit\xe2\x80\x9d\xef\xbf\xbd" },
    { "a cut UTF-8 sequence", "Kick \xe2\x82.quillmerepreset", "Kick \xc3\xa2\xe2\x80\x9a" },
    { "characters the name cleaner drops", "Snare: Tight?.quillmerepreset", "Snare: Tight?" },
    { "blanks and leading dots", " ..Room .quillmerepreset", " ..Room " },
};

TEST_F (UserPresetsTest, ForeignFileNamesAreListedReadablyAndDeletedByTheirListedName)
{
    for (const auto& c : foreignNames)
    {
        SCOPED_TRACE (c.what);
        const auto path = writeRawName (c.fileName, R"({"v":1,"p":{}})");
        // Another preset is saved on every pass, so the foreign file has to be listed beside it.
        ASSERT_TRUE (presets->save ("Other", "{}").ok);

        const auto listed = juce::String::fromUTF8 (c.listed);
        juce::StringArray both ("Other", listed);
        both.sort (false);
        EXPECT_EQ (listedNames().joinIntoString ("|"), both.joinIntoString ("|"));

        const auto deleted = presets->remove (listed);
        EXPECT_TRUE (deleted.ok);
        EXPECT_EQ (deleted.removed, juce::StringArray (listed));
        // The file is checked by its raw bytes: access must fail once it is gone.
        EXPECT_NE (::access (path.c_str(), F_OK), 0);
        EXPECT_EQ (listedNames(), juce::StringArray ("Other"));
    }
}

// A preset the trash cannot take is still there: never reported as deleted.
TEST_F (UserPresetsTest, ADeleteThatLeavesTheFileFails)
{
    writeRawName ("Snare: Tight?.quillmerepreset", "{}");
    const juce::File trash (juce::String (getenv ("XDG_DATA_HOME")) + "/Trash");
    trash.deleteRecursively();
    // A plain file where the Trash folder belongs makes the move to the trash fail.
    ASSERT_TRUE (trash.replaceWithText ("not a folder"));

    const auto deleted = presets->remove ("Snare: Tight?");
    // The blocking file is removed before the checks, so a failed check cannot leave it there.
    trash.deleteFile();
    EXPECT_FALSE (deleted.ok);
    // The preset is still listed, matching the failed result.
    EXPECT_EQ (listedNames(), juce::StringArray ("Snare: Tight?"));
}

// A folder far larger than the link to the page holds is listed within a
// bound, and the list says how many presets it left out.
TEST_F (UserPresetsTest, AHugeFolderIsListedWithinTheBoundAndSaysWhatItLeftOut)
{
    // Quotes escape twice on their way to the page: the bound counts that.
    const auto text = juce::String::repeatedString ("\"", (int) maxPresetFileBytes - 2);
    // 24 such files plus Small, far beyond what the list bound holds.
    const int count = 24;
    for (int k = 0; k < count; ++k)
        writeRawName ("Big " + std::to_string (k) + ".quillmerepreset", ("{" + text + "}").toStdString());
    ASSERT_TRUE (presets->save ("Small", "{}").ok);

    const auto list = presets->list();
    EXPECT_GT (list.unlisted, 0);
    // Listed items and unlisted together account for every preset, and Small is among those
    // listed.
    EXPECT_EQ ((int) list.items.size() + list.unlisted, count + 1);
    EXPECT_TRUE (std::any_of (list.items.begin(), list.items.end(), [] (const auto& i) { return i.name == "Small"; }));

    const auto payload = presetListPayload (list);
    EXPECT_EQ ((int) payload["unlisted"], list.unlisted);
    const auto once = jsonText::write (payload);
    // The JSON is escaped again as a string, as on its way to the page. That doubles the escaping
    // of each quote.
    const auto twice = jsonText::write (juce::String::fromUTF8 (once.c_str()));
    // The doubly escaped size stays within 64 bytes over maxPresetListBytes.
    EXPECT_LE (twice.size(), maxPresetListBytes + 64);
    // The list also fills the bound to within four full files, so it does not leave out more than
    // needed.
    EXPECT_GT (twice.size(), maxPresetListBytes - 4 * (size_t) maxPresetFileBytes);
}

TEST_F (UserPresetsTest, ListPayloadCarriesNameAndText)
{
    PresetList one;
    one.items.push_back ({ "A", "{\"v\":1}" });
    // An empty list still carries the list key, as an empty array.
    EXPECT_EQ (juce::JSON::toString (presetListPayload (one), true), R"({"list": [{"name": "A", "json": "{\"v\":1}"}]})");
    EXPECT_EQ (juce::JSON::toString (presetListPayload ({}), true), R"({"list": []})");

    PresetChange saved;
    saved.ok = true;
    saved.removed.add ("a");
    saved.written = PresetListItem { "A", "{}" };
    // name echoes the raw name as given, and item carries written.
    EXPECT_EQ (juce::JSON::toString (presetResultPayload ("presetSave", " ..A", saved), true),
               R"({"action": "presetSave", "name": " ..A", "ok": true, "removed": ["a"], "item": {"name": "A", "json": "{}"}})");
    // A default change gives ok false and an empty removed list, and has no item key.
    EXPECT_EQ (juce::JSON::toString (presetResultPayload ("presetDelete", "B", {}), true),
               R"({"action": "presetDelete", "name": "B", "ok": false, "removed": []})");
}
} // namespace
