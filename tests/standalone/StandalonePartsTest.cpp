// The standalone program's parts on their own: when a change is written,
// the settings file's text as JUCE reads it, its writer, and quit signals
// reaching the message loop.
#include "RoundTripValues.h"
#include "TempFolder.h"
#include "processor/QuillmereProcessor.h"
#include "processor/StateBlockCheck.h"
#include "processor/StateText.h"
#include "processor/standalone/QuitSignals.h"
#include "processor/standalone/SaveDebounce.h"
#include "processor/standalone/SettingsFile.h"
#include "processor/standalone/SettingsText.h"
#include "processor/standalone/SettingsWriter.h"
#include "tests/bridge/MessagePump.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
// Gives a test its own fresh folder, which is removed with all its contents when the object goes.
struct TempFolder
{
    juce::File folder { juce::String (makeTempFolder ("quillmere-standalone-")) };
    ~TempFolder() { folder.deleteRecursively(); }
};

std::string repeated (const std::string& piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// A settings text whose one value holds elements nested `depth` deep.
std::string nestedSettings (int depth)
{
    // PROPERTIES and VALUE add two levels of their own, so nestedSettings(d) nests d + 2 deep.
    // That is why the test below puts "at the limit" at maxSettingsDepth - 2.
    return "<PROPERTIES><VALUE name=\"audioSetup\">" + repeated ("<a>", depth) + repeated ("</a>", depth)
           + "</VALUE></PROPERTIES>";
}

// The settings as the program writes them: the audio setup as elements, a
// state, a path with every character that XML escapes.
juce::StringPairArray typicalValues()
{
    juce::StringPairArray values;
    // The audio setup is stored as XML inside a value, with an escaped ampersand in an attribute,
    // so parsing it twice must still give "a & b".
    values.set ("audioSetup", "<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"a &amp; b\" audioDeviceRate=\"48000.0\">"
                              "<MIDIINPUT name=\"Midi Through\" identifier=\"14-0\"/></DEVICESETUP>");
    values.set ("filterState", "12.AAAAAAAAAAAAAAAAA");
    // The path holds a quote, an apostrophe, '<', '&', '>', the control character 0x01 and a
    // non-ASCII letter, so every escape the writer uses is exercised.
    values.set ("lastStateFile", juce::String::fromUTF8 ("/home/someone/\xc3\x9cn\"i\" 'c' <&> \x01state"));
    values.set ("windowX", "-12");
    return values;
}

// How deep the elements nest; text is no level of its own.
// The largest state the program keeps, in its text form.
juce::StringPairArray longestState()
{
    auto values = typicalValues();
    // The value is the size, a dot, then maxStateBlockBytes / 3 * 4 + 4 characters, which is at
    // least the base64 length of that many bytes. For 300 bytes that is 404 characters, against
    // the 400 needed.
    const auto text = std::to_string (maxStateBlockBytes) + "." + std::string (maxStateBlockBytes / 3 * 4 + 4, 'A');
    values.set ("filterState", juce::String (text));
    return values;
}

// A leaf element counts 1 and each level of element children adds 1. The recursion follows the
// same tree that juce::parseXML builds.
int depthOf (const juce::XmlElement& e)
{
    int inner = 0;
    for (auto* child : e.getChildIterator())
        if (! child->isTextElement())
            inner = std::max (inner, depthOf (*child));
    return inner + 1;
}
} // namespace

// SaveDebounce(1000, 3000) makes a write due 1000 ms after the last change, or 3000 ms after the
// first unsaved one, whichever comes first. For example, changes at 100, 400 and 900 are due at
// 1900, and changes every 500 ms from 0 never rest, so they are due at 3000.
TEST (SaveDebounce, WritesOnceAChangeHasRestedOrWaitedLongEnough)
{
    // Each case: the times of changes, then the first time a write is due.
    const struct
    {
        const char* what;
        std::vector<uint32_t> changes;
        uint32_t dueAt;
    } cases[] = {
        { "one change rests", { 100 }, 1100 },
        { "a burst rests after its last change", { 100, 400, 900 }, 1900 },
        { "a change every half second waits no longer than the longest wait", { 0, 500, 1000, 1500, 2000, 2500, 3000 }, 3000 },
        { "across the counter's wrap", { 0xffffff00u }, 0xffffff00u + 1000 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SaveDebounce debounce (1000, 3000);
        // Before any change has been reported, no write is due.
        EXPECT_FALSE (debounce.due (c.changes.front()));
        uint32_t firstDue = 0;
        bool found = false;
        size_t next = 0;
        // Steps 50 ms at a time for 10 s from the first change. The loop uses != rather than <, so
        // it still ends in the wrap case: from 0xffffff00, the point 256 ms before the counter
        // wraps, the due time is 744.
        for (uint32_t t = c.changes.front(); ! found && t != c.changes.front() + 10000; t += 50)
        {
            while (next < c.changes.size() && c.changes[next] == t)
                debounce.changed (c.changes[next++]);
            if (debounce.due (t))
            {
                firstDue = t;
                found = true;
            }
        }
        ASSERT_TRUE (found);
        EXPECT_EQ (firstDue, c.dueAt);
        // Once a write has been reported due, none is due again until a new change arrives.
        EXPECT_FALSE (debounce.due (firstDue + 5000)) << "written once";
    }
}

TEST (SettingsFile, TextReadsBackInJucesPropertiesFile)
{
    TempFolder temp;
    const auto file = temp.folder.getChildFile ("QUILLMERE.settings");
    // A 300,000-byte block of the pattern i × 7 (kept to a char) gives a long, varied base64
    // value.
    juce::MemoryBlock state (300000);
    for (size_t i = 0; i < state.getSize(); ++i)
        state[i] = static_cast<char> (i * 7);
    {
        SettingsFile settings (file);
        settings.setValue ("filterState", state.toBase64Encoding());
        settings.setValue ("audioSetup", "<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"a &amp; b\"/>");
        settings.setValue ("shouldMuteInput", false);
        settings.setValue ("lastStateFile", juce::String::fromUTF8 ("/home/someone/Ünïcode \"quoted\" <state>"));
        settings.setValue ("windowX", -12);
        settings.setValue ("windowY", 40);
        // The test writes textOf's bytes itself, so only the text format is under test here, not
        // the writer.
        const auto text = SettingsFile::textOf (settings.getAllProperties());
        ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));
    }

    juce::PropertiesFile::Options options;
    juce::PropertiesFile read (file, options);
    juce::MemoryBlock back;
    ASSERT_TRUE (back.fromBase64Encoding (read.getValue ("filterState")));
    EXPECT_EQ (back, state);
    auto setup = read.getXmlValue ("audioSetup");
    ASSERT_NE (setup, nullptr);
    EXPECT_EQ (setup->getStringAttribute ("audioOutputDeviceName"), "a & b");
    // The default is true, so a false result shows that the stored false was read, not that the
    // value was missing.
    EXPECT_FALSE (read.getBoolValue ("shouldMuteInput", true));
    EXPECT_EQ (read.getValue ("lastStateFile"), juce::String::fromUTF8 ("/home/someone/Ünïcode \"quoted\" <state>"));
    EXPECT_EQ (read.getIntValue ("windowX"), -12);
    EXPECT_EQ (read.getIntValue ("windowY"), 40);
}

// The standalone program's round trip: the state as text in the settings
// file, written, read back as the next start reads it, and restored.
TEST (SettingsFile, EverySavedValueComesBackExactly)
{
    TempFolder temp;
    const auto file = temp.folder.getChildFile ("QUILLMERE.settings");
    // The page text has escaped quotes, '<' and '>', a newline, an accented letter and a four-byte
    // UTF-8 character, so none of these may be altered on the way through.
    const auto page = juce::String::fromUTF8 ("{\"presetName\":\"Caf\u00e9 \\\"Snare\\\" <1>\",\n\"p\":{\"quirk\":0.385}} \xf0\x9f\xa5\x81");
    QuillmereProcessor before;
    auto& parameters = before.getParameters();
    for (int i = 0; i < parameters.size(); ++i)
        parameters[i]->setValueNotifyingHost (parameters[i] == before.getBypassParameter() ? 1.0f : roundTripValueFor (i));
    ASSERT_TRUE (before.setUiState (page));
    before.setPageBypass (true);
    {
        SettingsFile settings (file);
        juce::MemoryBlock state;
        before.getStateInformation (state);
        settings.setValue ("filterState", state.toBase64Encoding());
        const auto text = SettingsFile::textOf (settings.getAllProperties());
        ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));
    }

    SettingsFile settings (file);
    // dropDamagedState is the first step a new start takes. It reports "ok" and keeps the state
    // when the value is well formed.
    ASSERT_STREQ (settings.dropDamagedState(), "ok");
    std::vector<uint8_t> bytes;
    // decodeStateText turns the "size.base64" text back into the state's bytes, and must also
    // report "ok".
    ASSERT_STREQ (decodeStateText (settings.getValue ("filterState").toStdString(), &bytes), "ok");
    QuillmereProcessor after;
    after.setStateInformation (bytes.data(), static_cast<int> (bytes.size()));
    for (int i = 0; i < parameters.size(); ++i)
        EXPECT_EQ (after.getParameters()[i]->getValue(), parameters[i]->getValue()) << parameters[i]->getName (100);
    EXPECT_EQ (after.getUiState(), page);
    EXPECT_EQ (after.pageBypass.load(), 1);
}

TEST (SettingsText, TextsTheParserCouldNotReadSafelyAreRefusedUnread)
{
    const struct
    {
        const char* what;
        std::string text;
        const char* verdict;
    } cases[] = {
        { "the program's own text", SettingsFile::textOf (typicalValues()), "ok" },
        { "with a declaration, blanks and a comment", "<?xml version=\"1.0\"?>\n<!-- <a><a><a> -->\n" + nestedSettings (30), "ok" },
        { "at the limit", nestedSettings (maxSettingsDepth - 2), "ok" },
        { "one past the limit", nestedSettings (maxSettingsDepth - 1), "refused too deep" },
        { "100,000 deep", nestedSettings (100000), "refused too deep" },
        { "many siblings are no depth", "<PROPERTIES>" + repeated ("<VALUE name=\"x\" val=\"1\"/>", 10000) + "</PROPERTIES>", "ok" },
        { "stray closers before the depth", "<PROPERTIES>" + repeated ("</a>", 100) + nestedSettings (maxSettingsDepth), "refused too deep" },
        { "markup hidden in a damaged tag's value", "<PROPERTIES><VALUE name c=\"" + repeated ("<a>", 100) + "\"/></PROPERTIES>", "refused markup in a value" },
        { "closers in a value", "<PROPERTIES><VALUE val='" + repeated ("/>", 100) + "'/>" + nestedSettings (30) + "</PROPERTIES>", "refused markup in a value" },
        { "markup in a tag", "<PROPERTIES <a>></PROPERTIES>", "refused markup in a tag" },
        { "a document type", "<!DOCTYPE p [<!ENTITY x \"<a>&x;</a>\">]><PROPERTIES>&x;</PROPERTIES>", "refused a declaration" },
        { "a processing instruction after the start", "<PROPERTIES><?x y?></PROPERTIES>", "refused a declaration" },
        { "CDATA", "<PROPERTIES><![CDATA[x]]></PROPERTIES>", "refused a declaration" },
        { "an entity whose name is markup", "<PROPERTIES>&" + repeated ("<a>", 100) + ";</PROPERTIES>", "refused an entity" },
        { "an unknown entity in a value", "<PROPERTIES><VALUE val=\"&x;\"/></PROPERTIES>", "refused an entity" },
        { "a character reference past an int", "<PROPERTIES>&#99999999999;</PROPERTIES>", "refused an entity" },
        // The parser copies a value once per entity in it.
        { "more entities than settings hold", "<PROPERTIES>" + repeated ("&amp;", maxSettingsEntities + 1) + "</PROPERTIES>",
          "refused too many entities" },
        { "entities in a long value", "<PROPERTIES v=\"&amp;" + std::string (maxValueBytesWithEntities, 'a') + "\"/>",
          "refused entities in a long value" },
        { "the longest state, which has none", SettingsFile::textOf (longestState()), "ok" },
        { "every short reference", "<PROPERTIES v=\"&amp;&lt;&gt;&quot;&apos;&#9;&#x1F600;\">&#1114111;</PROPERTIES>", "ok" },
        { "a '<' spelt in overlong UTF-8", "<PROPERTIES>" + repeated (std::string ("\xc0\xbc") + "a>", 100) + "</PROPERTIES>", "refused not UTF-8" },
        { "NUL", std::string ("<PROPERTIES>") + '\0' + "</PROPERTIES>", "refused not UTF-8" },
        { "larger than any settings", std::string (maxSettingsBytes + 1, ' '), "refused too large" },
    };
    for (const auto& c : cases)
        EXPECT_STREQ (checkSettingsText (c.text), c.verdict) << c.what;
}

// Whatever the check lets through, however damaged, parses no deeper than the
// limit: the depth it counts is never below the parser's.
TEST (SettingsText, MutatedTextsThatPassParseWithinTheLimit)
{
    // Mutates the program's own text with 1 to 12 edits, using pieces that have meaning in XML.
    // The fixed seed 7 makes every run the same.
    const std::string seed = SettingsFile::textOf (typicalValues());
    const std::string alphabet[] = { "<", ">", "/", "</", "/>", "<a>", "\"", "'", "=", " ", "&", "&lt;", "a", "!", "?", "<!--", "-->" };
    std::mt19937 random (7);
    constexpr int limit = 4;
    int passed = 0;
    for (int round = 0; round < 20000; ++round)
    {
        std::string text = seed;
        for (int edits = 1 + int (random() % 12); --edits >= 0;)
        {
            // The position can equal the size, which appends at the end. Only an in-range position
            // may be erased.
            const auto at = random() % (text.size() + 1);
            const auto& piece = alphabet[random() % std::size (alphabet)];
            if (random() % 3 == 0 && at < text.size())
                text.erase (at, 1);
            else
                text.insert (at, random() % 4 == 0 ? repeated (piece, 8) : piece);
        }
        // The check runs with a limit of 4 instead of the default, so that mutations can reach the
        // limit easily.
        if (std::strcmp (checkSettingsText (text, limit), "ok") != 0)
            continue;
        ++passed;
        // parseXML may still fail on damaged text, and only the texts it does parse are measured.
        if (const auto parsed = juce::parseXML (juce::String::fromUTF8 (text.data(), int (text.size()))))
        {
            ASSERT_LE (depthOf (*parsed), limit) << text;
        }
    }
    // At least 1000 of the 20000 rounds must pass the check, so the depth property is tested on
    // real cases and not vacuously.
    EXPECT_GT (passed, 1000);
}

TEST (SettingsFile, AFileTheParserCouldNotReadIsLeftAsItIsWithACopyBesideAndNoValues)
{
    TempFolder temp;
    const auto file = temp.folder.getChildFile ("QUILLMERE.settings");
    const struct
    {
        const char* what;
        std::string text;
        const char* verdict;
    } cases[] = {
        { "nested 100,000 deep", nestedSettings (100000), "refused too deep" },
        // An attribute's entities spell markup that is parsed again where the value is used.
        { "a value spelling 40 levels", "<PROPERTIES><VALUE name=\"audioSetup\" val=\"" + repeated ("&lt;a&gt;", 40) + "\"/></PROPERTIES>", "refused too deep" },
        { "not a settings file", "<OTHER><VALUE name=\"windowX\" val=\"5\"/></OTHER>", "refused not a settings file" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (file.replaceWithData (c.text.data(), c.text.size()));
        // Setting a known mode of 0600 lets the test check that the set-aside copy takes the same
        // mode.
        ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0600), 0);
        SettingsFile settings (file);
        EXPECT_STREQ (settings.readResult(), c.verdict);
        EXPECT_EQ (settings.getAllProperties().size(), 0);
        EXPECT_EQ (file.loadFileAsString().toStdString(), c.text) << "the file stays";
        // setAsideCopy names the copy kept beside the file, holding the refused text byte for
        // byte.
        EXPECT_EQ (settings.setAsideCopy().loadFileAsString().toStdString(), c.text);
        struct stat st
        {};
        ASSERT_EQ (::stat (settings.setAsideCopy().getFullPathName().toRawUTF8(), &st), 0);
        EXPECT_EQ (st.st_mode & 0777, 0600u) << "the copy keeps the file's permissions";
    }

    // None, a blank file, and the program's own text behind a byte order mark.
    ASSERT_TRUE (file.deleteFile());
    // A missing file and a whitespace-only file both read as "none", not as a refusal.
    EXPECT_STREQ (SettingsFile (file).readResult(), "none");
    ASSERT_TRUE (file.replaceWithText (" \n"));
    EXPECT_STREQ (SettingsFile (file).readResult(), "none");
    // The three bytes are the UTF-8 byte order mark, which must not stop an otherwise good file
    // from reading "ok".
    const auto text = "\xef\xbb\xbf" + SettingsFile::textOf (typicalValues());
    ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));
    SettingsFile settings (file);
    EXPECT_STREQ (settings.readResult(), "ok");
    const auto typical = typicalValues();
    for (const auto* key : { "filterState", "lastStateFile", "windowX" })
        EXPECT_EQ (settings.getValue (key), typical[key]) << key;
    const auto setup = juce::parseXML (typical["audioSetup"]);
    // The audio setup is compared as XML, not as text. With false, the order of attributes must
    // match too.
    EXPECT_TRUE (settings.getXmlValue ("audioSetup")->isEquivalentTo (setup.get(), false));
}

TEST (SettingsFile, ADamagedSavedStateIsDroppedAndAGoodOneKept)
{
    TempFolder temp;
    const struct
    {
        const char* state;
        const char* verdict;
        bool kept;
    } cases[] = {
        { nullptr, "none", false },
        { "4.AAAAAA", "ok", true },
        { "-1.AAAAAA", "refused bad size", false },
        { "2147483648.AAAA", "refused too large", false },
        { "900.AAAA", "refused truncated", false },
        { "", "refused no size", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.state != nullptr ? c.state : "(none)");
        const auto file = temp.folder.getChildFile ("QUILLMERE.settings");
        {
            SettingsFile written (file);
            if (c.state != nullptr)
                written.setValue ("filterState", c.state);
            written.setValue ("windowX", 5);
            const auto text = SettingsFile::textOf (written.getAllProperties());
            ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));
        }
        SettingsFile settings (file);
        EXPECT_STREQ (settings.dropDamagedState(), c.verdict);
        EXPECT_EQ (settings.containsKey ("filterState"), c.kept);
        // Dropping the state removes only filterState. windowX, written in every case, must
        // survive.
        EXPECT_EQ (settings.getIntValue ("windowX"), 5) << "the other settings stay";
    }
}

namespace
{
// lastStateFile marks which snapshot reached the disk. When `state` is not empty, its bytes are
// written as filterState in place of "1.AA", as the test below shows.
SettingsWriter::Snapshot snapshotSaying (const juce::String& text, juce::MemoryBlock state = {})
{
    SettingsWriter::Snapshot snapshot;
    snapshot.values.set ("lastStateFile", text);
    snapshot.values.set ("filterState", "1.AA");
    snapshot.state = std::move (state);
    return snapshot;
}

juce::String sayingOf (const juce::File& file)
{
    // Reads the file back the way JUCE does. A missing or unreadable file gives an empty string,
    // which the link test expects when nothing was written.
    return juce::PropertiesFile (file, juce::PropertiesFile::Options()).getValue ("lastStateFile");
}
} // namespace

TEST (SettingsWriter, TheFileEndsWithTheNewestSnapshotAndAFailureIsCounted)
{
    TempFolder temp;
    // The "sub" folder does not exist yet, so the writer must create it.
    const auto file = temp.folder.getChildFile ("sub/QUILLMERE.settings");
    const juce::MemoryBlock state ("\x01\x02\x03", 3);
    {
        SettingsWriter writer (file);
        // Two hundred snapshots are queued and then overtaken by writeNow. None of them may land
        // after "final".
        for (int i = 0; i < 200; ++i)
            writer.post (snapshotSaying ("posted " + juce::String (i)));
        EXPECT_TRUE (writer.writeNow (snapshotSaying ("final", state)));
        EXPECT_EQ (sayingOf (file), "final") << "a posted snapshot never follows the one written now";
        juce::MemoryBlock written;
        EXPECT_TRUE (written.fromBase64Encoding (juce::PropertiesFile (file, {}).getValue ("filterState")));
        EXPECT_EQ (written, state) << "the state's bytes stand in for the values' own";
        writer.post (snapshotSaying ("after"));
    }
    // Leaving the block destroys the writer, which still writes the snapshot posted last.
    EXPECT_EQ (sayingOf (file), "after") << "what was posted is written before the writer goes";
    EXPECT_EQ (juce::PropertiesFile (file, {}).getValue ("filterState"), "1.AA") << "with no state, the values' own";
    EXPECT_EQ (temp.folder.getChildFile ("sub").getNumberOfChildFiles (juce::File::findFiles, "*"), 1)
        << "no temporary file is left";

    // A folder that cannot be made (a file holds its name): nothing is written.
    const auto blocked = temp.folder.getChildFile ("blocked");
    // A plain file takes the folder's name, so the settings folder cannot be created and the write
    // fails without touching that file.
    ASSERT_TRUE (blocked.replaceWithText ("a file"));
    SettingsWriter writer (blocked.getChildFile ("QUILLMERE.settings"));
    EXPECT_FALSE (writer.writeNow (snapshotSaying ("lost")));
    EXPECT_EQ (writer.failures(), 1);
    EXPECT_EQ (blocked.loadFileAsString(), "a file");
}

namespace
{
mode_t modeOf (const juce::File& f)
{
    struct stat st
    {};
    // Returns the permission and special bits, or 0 when stat fails.
    return ::stat (f.getFullPathName().toRawUTF8(), &st) == 0 ? st.st_mode & 07777 : 0;
}
} // namespace

TEST (SettingsWriter, WritesThroughALinkKeepsTheModeAndLeavesAReadOnlyFileAlone)
{
    // Each case: the settings path is a link to `linkTo` (none: the file
    // itself), the file written has `mode` (0: it does not exist yet).
    const struct
    {
        const char* what;
        const char* linkTo;
        mode_t mode;
        bool written;
    } cases[] = {
        { "a private file", nullptr, 0600, true },
        { "a link into another folder", "../dotfiles/QUILLMERE.settings", 0640, true },
        { "a link to a link", "QUILLMERE.settings.link", 0644, true },
        { "a link to a file not yet there", "../dotfiles/QUILLMERE.settings", 0, true },
        { "a read-only file", nullptr, 0444, false },
        { "a read-only file behind a link", "../dotfiles/QUILLMERE.settings", 0400, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TempFolder temp;
        const auto config = temp.folder.getChildFile ("config");
        const auto path = config.getChildFile ("QUILLMERE.settings");
        ASSERT_TRUE (config.createDirectory() && temp.folder.getChildFile ("dotfiles").createDirectory());
        auto named = path;
        if (c.linkTo != nullptr)
        {
            named = path.getSiblingFile (c.linkTo);
            // For the link-to-a-link case, a second link is made pointing into dotfiles, and
            // `named` becomes the final file. writtenFile must then follow the whole chain.
            if (named.getFileName().endsWith (".link"))
            {
                ASSERT_EQ (::symlink ("../dotfiles/QUILLMERE.settings", named.getFullPathName().toRawUTF8()), 0);
                named = temp.folder.getChildFile ("dotfiles/QUILLMERE.settings");
            }
            ASSERT_EQ (::symlink (c.linkTo, path.getFullPathName().toRawUTF8()), 0);
        }
        // A mode of 0 leaves the target missing, so the writer itself must create the file the
        // link points to.
        if (c.mode != 0)
        {
            ASSERT_TRUE (named.replaceWithText ("<PROPERTIES/>"));
            ASSERT_EQ (::chmod (named.getFullPathName().toRawUTF8(), c.mode), 0);
        }

        SettingsWriter writer (path);
        // writtenFile must be the final target of any links, which is the file whose mode is kept.
        EXPECT_EQ (writer.writtenFile(), named);
        EXPECT_EQ (writer.readOnly(), ! c.written);
        EXPECT_EQ (writer.writeNow (snapshotSaying ("new")), c.written);
        EXPECT_EQ (writer.failures(), c.written ? 0 : 1);
        EXPECT_EQ (sayingOf (path), c.written ? "new" : "");
        // The writer replaces the target file, never the link, so the settings path stays a
        // symbolic link.
        EXPECT_EQ (path.isSymbolicLink(), c.linkTo != nullptr) << "a link stays a link";
        if (c.mode != 0)
        {
            EXPECT_EQ (modeOf (named), c.mode);
        }
        // The pattern ".*" matches hidden files, which is where temporary files start, as the
        // names in the next test show.
        EXPECT_EQ (named.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, ".*"), 0) << "no temporary file is left";
    }
}

TEST (SettingsWriter, TemporaryFilesLeftByACrashAreRemovedAndAnotherWritersKept)
{
    TempFolder temp;
    const auto file = temp.folder.getChildFile ("QUILLMERE.settings");
    // stale and other are aged two hours below. stale has this file's own temporary prefix,
    // underWay stays recent, and other has a different prefix.
    const auto stale = temp.folder.getChildFile (".QUILLMERE_temp1a2b3c.settings");
    const auto underWay = temp.folder.getChildFile (".QUILLMERE_temp4d5e6f.settings");
    const auto other = temp.folder.getChildFile (".other_temp1a2b3c.settings");
    for (const auto& f : { stale, underWay, other })
        ASSERT_TRUE (f.replaceWithText ("left"));
    for (const auto& f : { stale, other })
        ASSERT_TRUE (f.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (2)));

    SettingsWriter writer (file);
    // Opening the writer removes an old temporary file of its own. A recent one is kept, since
    // another writer may still be using it.
    EXPECT_FALSE (stale.exists());
    EXPECT_TRUE (underWay.exists());
    EXPECT_TRUE (other.exists()) << "only this file's own";
}

TEST (QuitSignals, EachSignalReachesTheMessageLoopAndTheHandlersBeforeComeBack)
{
    struct sigaction before[3] {};
    // Saves the current handler for each of the three signals, so the test can check at the end
    // that they were restored.
    for (int i = 0; i < 3; ++i)
        ::sigaction (QuitSignals::signals[i], nullptr, &before[i]);

    std::vector<int> received;
    {
        QuitSignals signals ([&received] (int signal) { received.push_back (signal); });
        ASSERT_TRUE (signals.isWatching());
        // A second QuitSignals made while the first is alive does not watch.
        EXPECT_FALSE (QuitSignals ([] (int) {}).isWatching()) << "one at a time";

        for (const int signal : { SIGTERM, SIGINT, SIGHUP, SIGTERM })
            ASSERT_EQ (::raise (signal), 0);
        // The handler only records the signal. The callback runs later from the message loop,
        // never inside the handler.
        EXPECT_TRUE (received.empty()) << "nothing runs inside the handler";
        const auto until = juce::Time::getMillisecondCounter() + 120000;
        // Pumps the message loop until all four signals arrive or 120 s pass. The repeated SIGTERM
        // must arrive twice, in order.
        while (received.size() < 4 && juce::Time::getMillisecondCounter() < until)
            pumpMessages (10);
    }
    EXPECT_EQ (received, (std::vector<int> { SIGTERM, SIGINT, SIGHUP, SIGTERM }));

    for (int i = 0; i < 3; ++i)
    {
        struct sigaction now
        {};
        ::sigaction (QuitSignals::signals[i], nullptr, &now);
        // After `signals` goes out of scope, each handler is back to what it was before.
        EXPECT_EQ (now.sa_handler, before[i].sa_handler) << QuitSignals::signals[i];
    }
}
