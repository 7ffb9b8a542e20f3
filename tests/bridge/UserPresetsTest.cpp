#include "editor/bridge/UserPresets.h"
#include "editor/webview/JsonText.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace
{
class UserPresetsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = juce::File (juce::String (makeTempFolder ("quillmere-presets-")));
        folder = presetsFolderIn (root);
    }

    void TearDown() override { root.deleteRecursively(); }

    juce::StringArray listedNames() const
    {
        juce::StringArray names;
        for (const auto& item : listUserPresets (folder))
            names.add (item.name);
        names.sort (false);
        return names;
    }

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
        juce::MemoryBlock block (bytes, true);
        folder.getChildFile (fileName).replaceWithData (block.getData(), block.getSize());
    }

    juce::File root, folder;
};

TEST_F (UserPresetsTest, FolderChainLiesInTheDocumentsFolder)
{
    EXPECT_EQ (folder, root.getChildFile ("Vask Moor/QUILLMERE/Presets"));
}

TEST_F (UserPresetsTest, MissingDocumentsFolderNeverResolvesToTheRoot)
{
    EXPECT_EQ (presetsFolderIn (juce::File()), juce::File());
    EXPECT_EQ (presetsFolderIn (juce::File ("/")), juce::File());

    const juce::String home = getenv ("HOME") != nullptr ? getenv ("HOME") : "";
    setenv ("HOME", "", 1);
    const auto folderWithoutHome = getPresetsFolder();
    setenv ("HOME", home.toRawUTF8(), 1);

    EXPECT_EQ (folderWithoutHome, juce::File());
    EXPECT_FALSE (saveUserPreset (folderWithoutHome, "Kit", "{}").ok);
    EXPECT_TRUE (listUserPresets (folderWithoutHome).empty());
}

TEST_F (UserPresetsTest, SaveCleansTheNameAndWritesCrLf)
{
    ASSERT_TRUE (saveUserPreset (folder, "  ..Big: Room?  ", "{\"v\":1,\n\"name\":\"Big Room\"}").ok);

    const auto file = folder.getChildFile ("Big Room.quillmerepreset");
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    EXPECT_EQ (bytes.toString(), "{\"v\":1,\r\n\"name\":\"Big Room\"}");

    const auto items = listUserPresets (folder);
    ASSERT_EQ (items.size(), 1u);
    EXPECT_EQ (items[0].name, "Big Room");
    EXPECT_EQ (items[0].json, "{\"v\":1,\r\n\"name\":\"Big Room\"}");
}

TEST_F (UserPresetsTest, EmptyCleanedNameTouchesNothing)
{
    EXPECT_FALSE (saveUserPreset (folder, " :..?* ", "{}").ok);
    EXPECT_FALSE (deleteUserPreset (folder, " :..?* ").ok);
    EXPECT_FALSE (folder.exists());
    EXPECT_TRUE (listUserPresets (folder).empty());
}

TEST_F (UserPresetsTest, CaseOnlyRenameReplacesTheOldFileAfterWriting)
{
    ASSERT_TRUE (saveUserPreset (folder, "big room", "{\"old\":1}").ok);
    writeFile ("BIG ROOM.QUILLMEREPRESET", 2);
    const auto renamed = saveUserPreset (folder, "Big Room", "{\"new\":1}");
    ASSERT_TRUE (renamed.ok);
    EXPECT_EQ (filesOnDisk(), juce::StringArray ("Big Room.quillmerepreset"));
    EXPECT_EQ (folder.getChildFile ("Big Room.quillmerepreset").loadFileAsString(), "{\"new\":1}");
    // The change names what a fresh listing would no longer show, and what it would show.
    auto removed = renamed.removed;
    removed.sort (false);
    EXPECT_EQ (removed, juce::StringArray ("BIG ROOM", "big room"));
    ASSERT_TRUE (renamed.written.has_value());
    EXPECT_EQ (renamed.written->name, "Big Room");
    EXPECT_EQ (renamed.written->json, "{\"new\":1}");

    const auto again = saveUserPreset (folder, "Big Room", "{\"again\":\n1}");
    ASSERT_TRUE (again.ok);
    EXPECT_TRUE (again.removed.isEmpty());
    EXPECT_EQ (filesOnDisk(), juce::StringArray ("Big Room.quillmerepreset"));
    EXPECT_EQ (again.written->json, listUserPresets (folder)[0].json);
}

// Writes past the limit fail as on a full disk: short, then with an error.
class FileSizeLimit
{
public:
    explicit FileSizeLimit (rlim_t bytes)
    {
        getrlimit (RLIMIT_FSIZE, &previous);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit limit = previous;
        limit.rlim_cur = bytes;
        setrlimit (RLIMIT_FSIZE, &limit);
    }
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
    ASSERT_TRUE (saveUserPreset (folder, "Kick", old).ok);
    const auto longer = old.replace ("0.5", "0.123456789012345678901234567890");

    for (const rlim_t room : { rlim_t (0), rlim_t (16), rlim_t (old.length()) })
    {
        SCOPED_TRACE (room);
        PresetChange change;
        {
            FileSizeLimit full (room);
            change = saveUserPreset (folder, "Kick", longer);
        }
        EXPECT_FALSE (change.ok);
        EXPECT_FALSE (change.written.has_value());
        EXPECT_EQ (folder.getChildFile ("Kick.quillmerepreset").loadFileAsString(), old);
        EXPECT_EQ (filesOnDisk(), juce::StringArray ("Kick.quillmerepreset"));
    }
}

TEST_F (UserPresetsTest, AFailedWriteKeepsTheOtherCaseFile)
{
    ASSERT_TRUE (saveUserPreset (folder, "big room", "{\"old\":1}").ok);
    const auto tooLarge = juce::String::repeatedString ("x", (int) maxPresetFileBytes + 1);
    EXPECT_FALSE (saveUserPreset (folder, "Big Room", tooLarge).ok);
    EXPECT_EQ (filesOnDisk(), juce::StringArray ("big room.quillmerepreset"));
}

TEST_F (UserPresetsTest, SizeLimitIsTheSameForSavingAndListing)
{
    writeFile ("exact.quillmerepreset", (size_t) maxPresetFileBytes);
    writeFile ("over.quillmerepreset", (size_t) maxPresetFileBytes + 1);
    EXPECT_EQ (listedNames(), juce::StringArray ("exact"));

    EXPECT_TRUE (saveUserPreset (folder, "fits", juce::String::repeatedString ("x", (int) maxPresetFileBytes)).ok);
    // Line ends grow by one byte each when written: the written size counts.
    EXPECT_FALSE (saveUserPreset (folder, "grows", juce::String::repeatedString ("x", (int) maxPresetFileBytes - 1) + "\n").ok);
    EXPECT_FALSE (folder.getChildFile ("grows.quillmerepreset").exists());
}

TEST_F (UserPresetsTest, ListsRegularPresetFilesDirectlyInTheFolderOnly)
{
    writeFile (".quillmerepreset", 2);
    writeFile ("Kick.QUILLMEREPRESET", 2);
    writeFile ("notes.txt", 2);
    folder.getChildFile ("Sub.quillmerepreset").createDirectory();
    folder.getChildFile ("Sub.quillmerepreset/inner.quillmerepreset").replaceWithText ("{}");
    writeFile ("target.bin", 2);
    ASSERT_EQ (symlink (folder.getChildFile ("target.bin").getFullPathName().toRawUTF8(),
                        folder.getChildFile ("Link.quillmerepreset").getFullPathName().toRawUTF8()),
               0);

    EXPECT_EQ (listedNames(), juce::StringArray (".quillmerepreset", "Kick"));
}

TEST_F (UserPresetsTest, OneStrayFileNeitherHidesTheOthersNorBreaksTheList)
{
    ASSERT_TRUE (saveUserPreset (folder, "Good", R"({"v":1,"name":"Good","p":{}})").ok);
    const char stray[] = "{\"name\":\"bell\x07 and \xff\xfe\",\"p\":{}}";
    folder.getChildFile ("Stray.quillmerepreset").replaceWithData (stray, sizeof stray - 1);
    // What an atomic write leaves behind when it is cut short.
    folder.getChildFile (".Good_temp3f2a91c0.quillmerepreset").replaceWithText ("{\"half");

    EXPECT_EQ (listedNames(), juce::StringArray ("Good", "Stray"));

    for (const auto& item : listUserPresets (folder))
    {
        if (item.name != "Stray")
            continue;
        EXPECT_EQ (item.json, juce::String::fromUTF8 ("{\"name\":\"bell\x07 and \xef\xbf\xbd\xef\xbf\xbd\",\"p\":{}}"));
    }

    // The whole list reaches the page as strict JSON.
    const auto json = jsonText::write (presetListPayload (listUserPresets (folder)));
    EXPECT_NE (json.find ("bell\\u0007"), std::string::npos) << json;
    for (unsigned char c : json)
        ASSERT_GE (c, 0x20) << json;
}

TEST_F (UserPresetsTest, DeleteMovesTheFileToTheTrash)
{
    ASSERT_TRUE (saveUserPreset (folder, "Snare Room", "{}").ok);
    const auto deleted = deleteUserPreset (folder, "snare room");
    EXPECT_TRUE (deleted.ok);
    EXPECT_EQ (deleted.removed, juce::StringArray ("Snare Room"));
    EXPECT_TRUE (filesOnDisk().isEmpty());

    const juce::File trash (juce::String (getenv ("XDG_DATA_HOME")) + "/Trash/files/Snare Room.quillmerepreset");
    EXPECT_TRUE (trash.existsAsFile());
    trash.deleteFile();

    // Nothing left of that name: done, and the name is no longer listed.
    const auto again = deleteUserPreset (folder, "Snare Room");
    EXPECT_TRUE (again.ok);
    EXPECT_EQ (again.removed, juce::StringArray ("Snare Room"));
}

TEST_F (UserPresetsTest, ListPayloadCarriesNameAndText)
{
    const auto payload = presetListPayload ({ { "A", "{\"v\":1}" } });
    EXPECT_EQ (juce::JSON::toString (payload, true), R"({"list": [{"name": "A", "json": "{\"v\":1}"}]})");
    EXPECT_EQ (juce::JSON::toString (presetListPayload ({}), true), R"({"list": []})");

    PresetChange saved;
    saved.ok = true;
    saved.removed.add ("a");
    saved.written = PresetListItem { "A", "{}" };
    EXPECT_EQ (juce::JSON::toString (presetResultPayload ("presetSave", " ..A", saved), true),
               R"({"action": "presetSave", "name": " ..A", "ok": true, "removed": ["a"], "item": {"name": "A", "json": "{}"}})");
    EXPECT_EQ (juce::JSON::toString (presetResultPayload ("presetDelete", "B", {}), true),
               R"({"action": "presetDelete", "name": "B", "ok": false, "removed": []})");
}
} // namespace
