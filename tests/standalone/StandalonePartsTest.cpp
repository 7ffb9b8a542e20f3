// The standalone program's parts on their own: when a change is written,
// the settings file's text as JUCE reads it, its writer, and quit signals
// reaching the message loop.
#include "RoundTripValues.h"
#include "TempFolder.h"
#include "processor/QuillmereProcessor.h"
#include "processor/StateText.h"
#include "processor/standalone/QuitSignals.h"
#include "processor/standalone/SaveDebounce.h"
#include "processor/standalone/SettingsFile.h"
#include "processor/standalone/SettingsWriter.h"
#include "tests/bridge/MessagePump.h"

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

namespace
{
struct TempFolder
{
    juce::File folder { juce::String (makeTempFolder ("quillmere-standalone-")) };
    ~TempFolder() { folder.deleteRecursively(); }
};
} // namespace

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
        EXPECT_FALSE (debounce.due (c.changes.front()));
        uint32_t firstDue = 0;
        bool found = false;
        size_t next = 0;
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
        EXPECT_FALSE (debounce.due (firstDue + 5000)) << "written once";
    }
}

TEST (SettingsFile, TextReadsBackInJucesPropertiesFile)
{
    TempFolder temp;
    const auto file = temp.folder.getChildFile ("QUILLMERE.settings");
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
    ASSERT_STREQ (settings.dropDamagedState(), "ok");
    std::vector<uint8_t> bytes;
    ASSERT_STREQ (decodeStateText (settings.getValue ("filterState").toStdString(), &bytes), "ok");
    QuillmereProcessor after;
    after.setStateInformation (bytes.data(), static_cast<int> (bytes.size()));
    for (int i = 0; i < parameters.size(); ++i)
        EXPECT_EQ (after.getParameters()[i]->getValue(), parameters[i]->getValue()) << parameters[i]->getName (100);
    EXPECT_EQ (after.getUiState(), page);
    EXPECT_EQ (after.pageBypass.load(), 1);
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
        EXPECT_EQ (settings.getIntValue ("windowX"), 5) << "the other settings stay";
    }
}

namespace
{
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
    return juce::PropertiesFile (file, juce::PropertiesFile::Options()).getValue ("lastStateFile");
}
} // namespace

TEST (SettingsWriter, TheFileEndsWithTheNewestSnapshotAndAFailureIsCounted)
{
    TempFolder temp;
    const auto file = temp.folder.getChildFile ("sub/QUILLMERE.settings");
    const juce::MemoryBlock state ("\x01\x02\x03", 3);
    {
        SettingsWriter writer (file);
        for (int i = 0; i < 200; ++i)
            writer.post (snapshotSaying ("posted " + juce::String (i)));
        EXPECT_TRUE (writer.writeNow (snapshotSaying ("final", state)));
        EXPECT_EQ (sayingOf (file), "final") << "a posted snapshot never follows the one written now";
        juce::MemoryBlock written;
        EXPECT_TRUE (written.fromBase64Encoding (juce::PropertiesFile (file, {}).getValue ("filterState")));
        EXPECT_EQ (written, state) << "the state's bytes stand in for the values' own";
        writer.post (snapshotSaying ("after"));
    }
    EXPECT_EQ (sayingOf (file), "after") << "what was posted is written before the writer goes";
    EXPECT_EQ (juce::PropertiesFile (file, {}).getValue ("filterState"), "1.AA") << "with no state, the values' own";
    EXPECT_EQ (temp.folder.getChildFile ("sub").getNumberOfChildFiles (juce::File::findFiles, "*"), 1)
        << "no temporary file is left";

    // A folder that cannot be made (a file holds its name): nothing is written.
    const auto blocked = temp.folder.getChildFile ("blocked");
    ASSERT_TRUE (blocked.replaceWithText ("a file"));
    SettingsWriter writer (blocked.getChildFile ("QUILLMERE.settings"));
    EXPECT_FALSE (writer.writeNow (snapshotSaying ("lost")));
    EXPECT_EQ (writer.failures(), 1);
    EXPECT_EQ (blocked.loadFileAsString(), "a file");
}

TEST (SettingsWriter, TemporaryFilesLeftByACrashAreRemovedAndAnotherWritersKept)
{
    TempFolder temp;
    const auto file = temp.folder.getChildFile ("QUILLMERE.settings");
    const auto stale = temp.folder.getChildFile (".QUILLMERE_temp1a2b3c.settings");
    const auto underWay = temp.folder.getChildFile (".QUILLMERE_temp4d5e6f.settings");
    const auto other = temp.folder.getChildFile (".other_temp1a2b3c.settings");
    for (const auto& f : { stale, underWay, other })
        ASSERT_TRUE (f.replaceWithText ("left"));
    for (const auto& f : { stale, other })
        ASSERT_TRUE (f.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (2)));

    SettingsWriter writer (file);
    EXPECT_FALSE (stale.exists());
    EXPECT_TRUE (underWay.exists());
    EXPECT_TRUE (other.exists()) << "only this file's own";
}

TEST (QuitSignals, EachSignalReachesTheMessageLoopAndTheHandlersBeforeComeBack)
{
    struct sigaction before[3] {};
    for (int i = 0; i < 3; ++i)
        ::sigaction (QuitSignals::signals[i], nullptr, &before[i]);

    std::vector<int> received;
    {
        QuitSignals signals ([&received] (int signal) { received.push_back (signal); });
        ASSERT_TRUE (signals.isWatching());
        EXPECT_FALSE (QuitSignals ([] (int) {}).isWatching()) << "one at a time";

        for (const int signal : { SIGTERM, SIGINT, SIGHUP, SIGTERM })
            ASSERT_EQ (::raise (signal), 0);
        EXPECT_TRUE (received.empty()) << "nothing runs inside the handler";
        const auto until = juce::Time::getMillisecondCounter() + 120000;
        while (received.size() < 4 && juce::Time::getMillisecondCounter() < until)
            pumpMessages (10);
    }
    EXPECT_EQ (received, (std::vector<int> { SIGTERM, SIGINT, SIGHUP, SIGTERM }));

    for (int i = 0; i < 3; ++i)
    {
        struct sigaction now
        {};
        ::sigaction (QuitSignals::signals[i], nullptr, &now);
        EXPECT_EQ (now.sa_handler, before[i].sa_handler) << QuitSignals::signals[i];
    }
}
