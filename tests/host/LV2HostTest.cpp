// The built QUILLMERE.lv2 as LV2 hosts see it, each time against the built
// QUILLMERE.vst3: the LV2 tools' listing, the parameters a host shows and
// sets, audio through Ardour's headless Lua host, the state an Ardour session
// keeps, and the values Ardour's own controls show; and what either format's
// wrapper allocates around a block.
#include "HeapCounter.h"
#include "HostedPlugin.h"
#include "RoundTripValues.h"
#include "TempFolder.h"
#include "Vst3Parameters.h"
#include "engine/ParameterTable.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>

namespace
{
constexpr double rate = 48000.0;
// Ardour bounces in blocks of this size, and makes the LV2 for it as its largest.
constexpr int bounceBlock = 8192;
const juce::String uri = QUILLMERE_LV2_URI;

juce::File lv2Bundle() { return juce::File (QUILLMERE_LV2_BUNDLE); }

juce::File vst3Bundle()
{
    // The binary sits in QUILLMERE.vst3/Contents/<architecture>/.
    return juce::File (QUILLMERE_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
}

juce::File privateFolder() { return juce::File (juce::String (makeTempFolder ("quillmere-lv2-"))); }

// Runs a command to its end and gives its standard output, or "failed: ..."
// when it fails. The limit only guards against a hang.
juce::String run (const juce::StringArray& command)
{
    juce::ChildProcess child;
    if (! child.start (command, juce::ChildProcess::wantStdOut))
        return "failed: cannot start " + command.joinIntoString (" ");
    const auto output = child.readAllProcessOutput();
    if (! child.waitForProcessToFinish (600000) || child.getExitCode() != 0)
        return "failed: " + output;
    return output;
}

// The LV2 tools and Ardour find only the built bundle, and the LV2
// standard's own bundles where asked, and keep their settings in a home
// of their own.
juce::StringArray inLV2Environment (const juce::File& home, const juce::StringArray& command, bool withLv2Schemas = false)
{
    juce::StringArray full { "env",
                             "LV2_PATH=" + lv2Bundle().getParentDirectory().getFullPathName() + (withLv2Schemas ? ":/usr/lib/lv2" : ""),
                             "HOME=" + home.getFullPathName(),
                             "XDG_CONFIG_HOME=" + home.getChildFile (".config").getFullPathName(),
                             "XDG_CACHE_HOME=" + home.getChildFile (".cache").getFullPathName(),
                             "XDG_DATA_HOME=" + home.getChildFile (".local/share").getFullPathName() };
    full.addArray (command);
    return full;
}

std::unique_ptr<juce::AudioPluginInstance> load (juce::AudioPluginFormat& format, const juce::String& id)
{
    return loadPlugin (format, id, rate, bounceBlock);
}

std::unique_ptr<juce::AudioPluginInstance> loadVst3()
{
    juce::VST3PluginFormat format;
    return load (format, vst3Bundle().getFullPathName());
}

using Settings = std::map<juce::String, float>;

// Values away from the defaults for most stages. Dither and the bad contacts
// stay off: they draw random numbers, which the effect seeds from the clock
// when it is prepared, so no two instances share them.
const Settings someSettings {
    { "console", 1.0f },
    { "drive", 0.6f },
    { "clip", 1.0f },
    { "chip", 0.5f },
    { "echo", 0.4f },
    { "eFb", 0.7f },
    { "noise", 0.5f },
    { "nKey", 0.67f },
    { "mix", 0.8f },
    { "output", 0.4f },
};

void applySettings (juce::AudioPluginInstance& plugin, const Settings& settings)
{
    for (const auto& [id, value] : settings)
        plugin.getParameters()[findParameterIndex (id.toRawUTF8())]->setValueNotifyingHost (value);
}

// The plug-in's block in a saved LV2 state: a base64 string property.
juce::MemoryBlock stateBlockIn (const juce::String& turtle)
{
    const auto property = "<" + uri + ":StateString> \"";
    const auto start = turtle.indexOf (property);
    if (start < 0)
        return {};
    juce::MemoryBlock block;
    block.fromBase64Encoding (turtle.substring (start + property.length()).upToFirstOccurrenceOf ("\"", false, false));
    return block;
}

// The parameter values in the plug-in's block, by id.
Settings parametersIn (const juce::MemoryBlock& block)
{
    Settings values;
    const auto tree = juce::ValueTree::readFromData (block.getData(), block.getSize());
    for (const auto& param : tree.getChildWithName ("QuillmereParams"))
        values[param["id"].toString()] = static_cast<float> (param["value"]);
    return values;
}

void process (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& audio, int blockSize)
{
    juce::MidiBuffer midi;
    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        const int length = std::min (blockSize, audio.getNumSamples() - start);
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, length);
        plugin.processBlock (block, midi);
    }
}

// What the plug-in heard in the host before a bounce: blocks of silence at its
// defaults, then the settings, then blocks of silence with them, then the
// values the bounce starts with.
struct History
{
    int cycle = 0;
    int cyclesBefore = 0;
    int cyclesAfter = 0;
    Settings atStart = {};
};

// The VST3 given the same history and then the input, in the host's blocks.
juce::AudioBuffer<float> renderVst3 (const Settings& settings, const History& history, const juce::AudioBuffer<float>& input)
{
    auto plugin = loadVst3();
    if (plugin == nullptr)
        return {};
    plugin->prepareToPlay (rate, bounceBlock);
    auto silentCycles = [&] (int count) {
        juce::AudioBuffer<float> silence (2, history.cycle);
        for (int i = 0; i < count; ++i)
        {
            silence.clear();
            process (*plugin, silence, history.cycle);
        }
    };
    silentCycles (history.cyclesBefore);
    applySettings (*plugin, settings);
    silentCycles (history.cyclesAfter);
    applySettings (*plugin, history.atStart);

    auto output = input;
    process (*plugin, output, bounceBlock);
    plugin->releaseResources();
    return output;
}

float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float largest = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int k = 0; k < a.getNumSamples(); ++k)
            largest = std::max (largest, std::abs (a.getSample (ch, k) - b.getSample (ch, k)));
    return largest;
}

// A bounce as Ardour writes it: a mono file per channel.
juce::AudioBuffer<float> readBounce (const juce::StringArray& paths)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    juce::AudioBuffer<float> pair;
    for (int ch = 0; ch < 2; ++ch)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (juce::File (paths[ch])));
        if (reader == nullptr)
            return {};
        const auto length = static_cast<int> (reader->lengthInSamples);
        if (ch == 0)
            pair.setSize (2, length);
        if (length != pair.getNumSamples())
            return {};
        float* const channel[] = { pair.getWritePointer (ch) };
        reader->read (channel, 1, 0, length);
    }
    return pair;
}

// An Ardour session in a private folder, driven by ArdourSession.lua.
struct ArdourSession
{
    juce::File folder = privateFolder();
    juce::File session = folder.getChildFile ("session");
    std::map<juce::String, juce::AudioBuffer<float>> bounces;
    // The values Ardour's controls show, by moment and parameter id.
    std::map<juce::String, Settings> controls;
    int latency = -1;
    int cycle = 0;

    ~ArdourSession() { folder.deleteRecursively(); }

    bool lua (juce::StringArray arguments)
    {
        arguments.insert (0, QUILLMERE_ARDOUR_SCRIPT);
        arguments.insert (0, "ardour7-lua");
        const auto output = run (inLV2Environment (folder.getChildFile ("home"), arguments));
        for (const auto& line : juce::StringArray::fromLines (output))
        {
            const auto words = juce::StringArray::fromTokens (line, " ", "");
            if (words[0] == "file" && words.size() == 4)
                bounces[words[1]] = readBounce ({ words[2], words[3] });
            else if (words[0] == "latency")
                latency = words[1].getIntValue();
            else if (words[0] == "cycle")
                cycle = words[1].getIntValue();
            else if (words[0] == "control" && words.size() >= 4)
            {
                // The control's name is the parameter's; the host's own are left out.
                const auto name = words.joinIntoString (" ", 3);
                for (int i = 0; i < parameterCount; ++i)
                    if (name == parameterNames[i])
                        controls[words[1]][parameterIds[i]] = words[2].getFloatValue();
            }
        }
        EXPECT_TRUE (output.contains ("\ndone")) << output;
        return output.contains ("\ndone");
    }

    // Ardour names each control as the parameter.
    static juce::String control (const juce::String& id, float value)
    {
        return juce::String (parameterNames[findParameterIndex (id.toRawUTF8())]) + "=" + juce::String (value);
    }

    bool make (const Settings& settings)
    {
        juce::StringArray arguments { "make", session.getFullPathName(), uri };
        for (const auto& [id, value] : settings)
            arguments.add (control (id, value));
        return lua (arguments);
    }

    bool reopen() { return lua ({ "reopen", session.getFullPathName() }); }
    bool preset() { return lua ({ "preset", session.getFullPathName() }); }
    bool automate (const juce::String& id, float value)
    {
        return lua ({ "automate", session.getFullPathName(), control (id, value) });
    }

    // The state Ardour keeps for the plug-in: the block the LV2 gave it, as a
    // string property in the session's plug-in state. Ardour asks the plug-in
    // again at every save and keeps a further state only when it changed: one
    // state after a reopen and a save means the restored plug-in gave it back.
    juce::MemoryBlock savedState() const
    {
        const auto states = session.getChildFile ("plugins").findChildFiles (juce::File::findFiles, true, "state.ttl");
        return states.size() == 1 ? stateBlockIn (states[0].loadFileAsString()) : juce::MemoryBlock();
    }
};

// Every parameter's control shows what the VST3 holds with these settings
// (the Turtle writes defaults to six digits).
void expectControls (const Settings& shown, const Settings& settings)
{
    auto vst3 = loadVst3();
    ASSERT_NE (vst3, nullptr);
    applySettings (*vst3, settings);
    EXPECT_EQ (shown.size(), static_cast<size_t> (parameterCount));
    for (int i = 0; i < parameterCount; ++i)
    {
        const auto found = shown.find (parameterIds[i]);
        ASSERT_NE (found, shown.end()) << parameterIds[i];
        EXPECT_NEAR (found->second, vst3->getParameters()[i]->getValue(), 1e-6f) << parameterIds[i];
    }
}

// The VST3 keeps the plug-in's block in its component state, with JUCE's own
// data after it.
juce::MemoryBlock vst3ComponentState (juce::AudioPluginInstance& vst3)
{
    juce::MemoryBlock state;
    vst3.getStateInformation (state);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), static_cast<int> (state.getSize()));
    juce::MemoryBlock component;
    if (xml != nullptr && xml->getChildByName ("IComponent") != nullptr)
        component.fromBase64Encoding (xml->getChildByName ("IComponent")->getAllSubText());
    return component;
}

void setVst3ComponentState (juce::AudioPluginInstance& vst3, const juce::MemoryBlock& component)
{
    juce::MemoryBlock state;
    vst3.getStateInformation (state);
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), static_cast<int> (state.getSize()));
    ASSERT_NE (xml, nullptr);
    auto* element = xml->getChildByName ("IComponent");
    ASSERT_NE (element, nullptr);
    element->deleteAllTextElements();
    element->addTextElement (component.toBase64Encoding());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    vst3.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}
} // namespace

TEST (LV2Tools, ListTheBundleWithItsPorts)
{
    const auto home = privateFolder();
    const auto listed = run (inLV2Environment (home, { "lv2ls" }));
    // With the LV2 standard's schemas loaded, as hosts load them, the
    // plug-in is of the VST3's category and by its maker.
    const auto info = run (inLV2Environment (home, { "lv2info", uri }, true));
    home.deleteRecursively();

    EXPECT_EQ (juce::StringArray::fromLines (listed.trim()), juce::StringArray { uri });
    EXPECT_TRUE (info.contains ("Name:              QUILLMERE")) << info;
    EXPECT_TRUE (info.contains ("Class:             Distortion Plugin\n")) << info;
    EXPECT_TRUE (info.contains ("Author:            Vask Moor")) << info;
    EXPECT_TRUE (info.contains ("Has latency:       yes")) << info;
    EXPECT_TRUE (info.contains ("http://lv2plug.in/ns/extensions/ui#X11UI")) << info;

    // Each port is a paragraph that starts "Port N:". After JUCE's own ports
    // come the parameters as input control ports, in parameter order, named
    // as the VST3 names them.
    int audioIn = 0, audioOut = 0;
    juce::StringArray symbols, names;
    for (const auto& port : juce::StringArray::fromTokens (info.replace ("\tPort ", "\x01"), "\x01", ""))
    {
        const bool audio = port.contains ("#AudioPort");
        audioIn += audio && port.contains ("#InputPort") ? 1 : 0;
        audioOut += audio && port.contains ("#OutputPort") ? 1 : 0;
        if (port.contains ("#ControlPort") && port.contains ("#InputPort") && ! port.contains ("Designation:"))
        {
            const auto field = [&port] (const char* key) {
                return port.fromFirstOccurrenceOf (key, false, false).upToFirstOccurrenceOf ("\n", false, false).trim();
            };
            symbols.add (field ("Symbol:"));
            names.add (field ("Name:"));
        }
    }
    EXPECT_EQ (audioIn, 2);
    EXPECT_EQ (audioOut, 2);
    EXPECT_EQ (symbols, juce::StringArray (parameterIds, parameterCount));
    EXPECT_EQ (names, juce::StringArray (parameterNames, parameterCount));
}

juce::LV2PluginFormat& lv2Format()
{
    static juce::LV2PluginFormat format;
    format.searchPathsForPlugins (juce::FileSearchPath (lv2Bundle().getParentDirectory().getFullPathName()), false);
    return format;
}

std::map<juce::String, juce::AudioProcessorParameter*> parametersByName (juce::AudioPluginInstance& plugin)
{
    std::map<juce::String, juce::AudioProcessorParameter*> byName;
    for (auto* p : plugin.getParameters())
        byName[p->getName (100)] = p;
    return byName;
}

// JUCE's LV2 hosting lists the parameters in an order of its own.
void applyLV2Settings (juce::AudioPluginInstance& plugin, const Settings& settings)
{
    auto byName = parametersByName (plugin);
    for (const auto& [id, value] : settings)
        byName[parameterNames[findParameterIndex (id.toRawUTF8())]]->setValueNotifyingHost (value);
}

// JUCE's LV2 hosting reads the bundle through lilv, as LV2 hosts do.
TEST (LV2Host, ShowsTheParametersOfTheVst3)
{
    auto lv2 = load (lv2Format(), uri);
    auto vst3 = loadVst3();
    ASSERT_NE (lv2, nullptr);
    ASSERT_NE (vst3, nullptr);

    EXPECT_EQ (lv2->getName(), vst3->getName());
    EXPECT_EQ (lv2->getTotalNumInputChannels(), 2);
    EXPECT_EQ (lv2->getTotalNumOutputChannels(), 2);
    EXPECT_EQ (lv2->getLatencySamples(), vst3->getLatencySamples());
    EXPECT_TRUE (lv2->hasEditor());

    // The 33 parameters: the VST3's names, defaults and units, ranges 0..1.
    // The Turtle writes defaults to six digits. The VST3's "bypass" is the
    // host's enabled port.
    auto lv2ByName = parametersByName (*lv2);
    ASSERT_EQ (vst3->getParameters().size(), vst3OwnParameters + vst3MidiControllerParameters);
    for (int i = 0; i < valueTexts::rowCount; ++i)
    {
        auto* expected = vst3->getParameters()[i];
        const auto name = expected->getName (100);
        SCOPED_TRACE (name);
        ASSERT_EQ (lv2ByName.count (name), 1u);
        auto* p = lv2ByName[name];
        EXPECT_NEAR (p->getDefaultValue(), expected->getDefaultValue(), 1e-6f);
        EXPECT_EQ (p->getLabel(), expected->getLabel());
        EXPECT_TRUE (p->isAutomatable());
        // A host shows an LV2 control by its plain value: the normalised one.
        EXPECT_EQ (p->getText (0.25f, 100), "0.25");
    }
    EXPECT_NE (lv2->getBypassParameter(), nullptr);
}

// Each control port reaches the parameter it is named for: the plug-in's own
// state, as the host saves it, holds the value set on each port.
TEST (LV2Host, PortsDriveTheParametersTheyAreNamedFor)
{
    auto lv2 = load (lv2Format(), uri);
    ASSERT_NE (lv2, nullptr);
    lv2->prepareToPlay (rate, 512);
    auto byName = parametersByName (*lv2);
    Settings expected;
    for (int i = 0; i < parameterCount; ++i)
    {
        const auto value = static_cast<float> (i + 1) / 40.0f;
        ASSERT_EQ (byName.count (parameterNames[i]), 1u) << parameterNames[i];
        byName[parameterNames[i]]->setValueNotifyingHost (value);
        expected[parameterIds[i]] = value;
    }
    expected["bypass"] = 0.0f; // the host's enabled port, at its default
    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    juce::MidiBuffer midi;
    lv2->processBlock (block, midi);

    juce::MemoryBlock state;
    lv2->getStateInformation (state);
    EXPECT_EQ (parametersIn (stateBlockIn (state.toString())), expected);
}

// A saved LV2 state whose state string has a damaged size before its dot:
// the restore refuses the string as any other bad block is refused, and the
// host lives on. Each case runs in a process of its own, as a damaged size
// once ended the host.
TEST (LV2Host, DamagedStateStringIsRefusedAndTheHostLivesOn)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    auto saved = load (lv2Format(), uri);
    ASSERT_NE (saved, nullptr);
    saved->prepareToPlay (rate, 512);
    applyLV2Settings (*saved, someSettings);
    juce::AudioBuffer<float> silence (2, 512);
    silence.clear();
    juce::MidiBuffer noMidi;
    saved->processBlock (silence, noMidi);
    juce::MemoryBlock state;
    saved->getStateInformation (state);
    const auto turtle = state.toString();
    const auto property = "<" + uri + ":StateString> \"";
    const auto start = turtle.indexOf (property) + property.length();
    const auto dot = turtle.indexOfChar (start, '.');
    ASSERT_GT (dot, start);

    for (const char* size : { "-1", "2147483648", "4294967295", "99999999999", "", "12x", "900000" })
    {
        const auto damaged = turtle.replaceSection (start, dot - start, size);
        auto restoreDamaged = [&damaged] {
            auto plugin = load (lv2Format(), uri);
            plugin->prepareToPlay (rate, 512);
            applyLV2Settings (*plugin, someSettings);
            juce::AudioBuffer<float> block (2, 512);
            juce::MidiBuffer midi;
            block.clear();
            plugin->processBlock (block, midi);
            juce::MemoryBlock before, after;
            plugin->getStateInformation (before);
            plugin->setStateInformation (damaged.toRawUTF8(), static_cast<int> (damaged.getNumBytesAsUTF8()));
            block.clear();
            plugin->processBlock (block, midi);
            plugin->getStateInformation (after);
            std::exit (stateBlockIn (after.toString()) == stateBlockIn (before.toString()) ? 0 : 2);
        };
        EXPECT_EXIT (restoreDamaged(), testing::ExitedWithCode (0), "")
            << "size \"" << size << "\"";
    }
}

// A state saved through lilv, ports and the plug-in's own block, brings every
// parameter back bit for bit into a fresh instance. The values are set once
// the plug-in runs, as a user sets them.
TEST (LV2Host, EveryParameterValueComesBackExactly)
{
    auto saved = load (lv2Format(), uri);
    ASSERT_NE (saved, nullptr);
    saved->prepareToPlay (rate, 512);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    block.clear();
    saved->processBlock (block, midi);
    auto byName = parametersByName (*saved);
    for (int i = 0; i < parameterCount; ++i)
        byName[parameterNames[i]]->setValueNotifyingHost (roundTripValueFor (i));
    block.clear();
    saved->processBlock (block, midi);
    juce::MemoryBlock state;
    saved->getStateInformation (state);

    auto fresh = load (lv2Format(), uri);
    ASSERT_NE (fresh, nullptr);
    fresh->prepareToPlay (rate, 512);
    fresh->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    block.clear();
    fresh->processBlock (block, midi);
    juce::MemoryBlock again;
    fresh->getStateInformation (again);
    const auto restored = parametersIn (stateBlockIn (again.toString()));
    auto freshByName = parametersByName (*fresh);
    for (int i = 0; i < parameterCount; ++i)
    {
        SCOPED_TRACE (parameterIds[i]);
        EXPECT_EQ (freshByName[parameterNames[i]]->getValue(), roundTripValueFor (i)) << "the host's control";
        const auto found = restored.find (parameterIds[i]);
        ASSERT_NE (found, restored.end());
        EXPECT_EQ (found->second, roundTripValueFor (i)) << "the plug-in's own value";
    }
}

// Ardour runs an LV2 plug-in that reports its latency over one engine cycle of
// silence whenever it makes the plug-in and whenever it restores the plug-in's
// state, to read the latency; the VST3 is given the same cycles first.
TEST (LV2InArdour, ProcessesAsTheVst3Does)
{
    ArdourSession ardour;
    ASSERT_TRUE (ardour.make (someSettings));
    EXPECT_EQ (ardour.latency, loadVst3()->getLatencySamples());
    // Inserted, Ardour's controls show the plug-in's defaults.
    expectControls (ardour.controls["inserted"], {});

    // "seen" is the track bounced up to the plug-in: the plug-in's input.
    const auto& seen = ardour.bounces["seen"];
    const auto& output = ardour.bounces["output"];
    ASSERT_GT (seen.getNumSamples(), rate);
    ASSERT_EQ (output.getNumSamples(), seen.getNumSamples());
    ASSERT_GT (seen.getMagnitude (0, seen.getNumSamples()), 0.1f);

    const auto expected = renderVst3 (someSettings, { ardour.cycle, 1, 0 }, seen);
    EXPECT_LE (largestDifference (output, expected), 1e-6f);
    EXPECT_GT (largestDifference (output, seen), 0.05f) << "the effect did nothing";
}

TEST (LV2InArdour, ReopenedSessionRestoresTheState)
{
    ArdourSession ardour;
    ASSERT_TRUE (ardour.make (someSettings));
    ASSERT_TRUE (ardour.reopen());

    // The block the LV2 saved is the one the VST3 saves with these settings,
    // and the VST3 takes it as its own.
    auto vst3 = loadVst3();
    applySettings (*vst3, someSettings);
    const auto vst3Block = vst3ComponentState (*vst3);
    const auto lv2Block = ardour.savedState();
    ASSERT_GT (lv2Block.getSize(), 0u);
    ASSERT_GE (vst3Block.getSize(), lv2Block.getSize());
    EXPECT_EQ (juce::MemoryBlock (vst3Block.getData(), lv2Block.getSize()), lv2Block);

    auto fresh = loadVst3();
    setVst3ComponentState (*fresh, lv2Block);
    for (int i = 0; i < vst3->getParameters().size(); ++i)
        EXPECT_EQ (fresh->getParameters()[i]->getValue(), vst3->getParameters()[i]->getValue())
            << vst3->getParameters()[i]->getName (100);

    // Ardour's controls show the restored values, and the reopened plug-in
    // plays with them.
    expectControls (ardour.controls["restored"], someSettings);
    const auto& seen = ardour.bounces["seen"];
    const auto& reopened = ardour.bounces["reopened"];
    ASSERT_EQ (reopened.getNumSamples(), seen.getNumSamples());
    EXPECT_LE (largestDifference (reopened, renderVst3 (someSettings, { ardour.cycle, 1, 1 }, seen)), 1e-6f);
}

// A session whose plug-in state has a damaged size still opens, with the
// controls Ardour keeps itself.
TEST (LV2InArdour, SessionWithADamagedStateStillOpens)
{
    ArdourSession ardour;
    ASSERT_TRUE (ardour.make (someSettings));
    const auto states = ardour.session.getChildFile ("plugins").findChildFiles (juce::File::findFiles, true, "state.ttl");
    ASSERT_EQ (states.size(), 1);
    const auto turtle = states[0].loadFileAsString();
    const auto property = "<" + uri + ":StateString> \"";
    const auto start = turtle.indexOf (property) + property.length();
    ASSERT_GE (start, property.length());
    ASSERT_TRUE (states[0].replaceWithText (turtle.replaceSection (start, turtle.indexOfChar (start, '.') - start, "-1")));

    ASSERT_TRUE (ardour.reopen());
    expectControls (ardour.controls["restored"], someSettings);
}

// A host preset keeps the ports with the plug-in's state: loaded after every
// control was moved, it brings each control back.
TEST (LV2InArdour, HostPresetRestoresTheControls)
{
    ArdourSession ardour;
    ASSERT_TRUE (ardour.make (someSettings));
    ASSERT_TRUE (ardour.preset());
    expectControls (ardour.controls["preset"], someSettings);
}

// Automation Ardour plays drives the plug-in from the first block it plays.
TEST (LV2InArdour, AutomationDrivesThePlugIn)
{
    ArdourSession ardour;
    ASSERT_TRUE (ardour.make (someSettings));
    ASSERT_TRUE (ardour.automate ("drive", 0.9f));

    const auto& seen = ardour.bounces["seen"];
    const auto& automated = ardour.bounces["automated"];
    ASSERT_EQ (automated.getNumSamples(), seen.getNumSamples());
    const auto expected = renderVst3 (someSettings, { ardour.cycle, 1, 1, { { "drive", 0.9f } } }, seen);
    EXPECT_LE (largestDifference (automated, expected), 1e-6f);
    EXPECT_GT (largestDifference (automated, renderVst3 (someSettings, { ardour.cycle, 1, 1 }, seen)), 0.01f)
        << "the automation changed nothing";
}

// The plug-in's own audio callback allocates nothing (NoAllocationTest); this
// counts what JUCE's wrappers add around it, block by block, on the thread
// that plays. JUCE's hosting shares the thread and is counted too.
TEST (HostedBlocks, AllocateNothingInEitherFormat)
{
    const struct
    {
        const char* what;
        bool lv2;
        bool bypassed;
        bool automated;
    } cases[] = {
        { "VST3 playing", false, false, false },
        { "VST3 with a parameter change before each block", false, false, true },
        { "VST3 bypassed", false, true, false },
        { "LV2 playing", true, false, false },
        { "LV2 with a parameter change before each block", true, false, true },
        { "LV2 bypassed", true, true, false },
    };
    juce::MidiBuffer midi;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto plugin = c.lv2 ? load (lv2Format(), uri) : loadVst3();
        ASSERT_NE (plugin, nullptr);
        auto byName = parametersByName (*plugin);
        plugin->getBypassParameter()->setValueNotifyingHost (c.bypassed ? 1.0f : 0.0f);
        plugin->prepareToPlay (rate, 512);
        juce::AudioBuffer<float> block (2, 512);
        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < 512; ++k)
                block.setSample (ch, k, 0.5f * std::sin (0.05f * float (k * (ch + 1))));
        // The first blocks may size what they keep.
        for (int i = 0; i < 4; ++i)
            plugin->processBlock (block, midi);

        long allocations = 0, frees = 0;
        for (int i = 0; i < 64; ++i)
        {
            if (c.automated)
                byName["Drive"]->setValueNotifyingHost (float (i % 8) / 8.0f);
            const HeapCountScope count;
            plugin->processBlock (block, midi);
            allocations += count.allocations();
            frees += count.frees();
        }
        EXPECT_EQ (allocations, 0);
        EXPECT_EQ (frees, 0);
        plugin->releaseResources();
    }
}

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    // JUCE's LV2 hosting also searches ~/.lv2, where an installed copy of the
    // bundle may lie: this process gets an empty home.
    const auto home = privateFolder();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    home.deleteRecursively();
    return result;
}
