// A MIDI controller sent by a host reaches the page of the built VST3 and LV2
// under Xvfb: each plug-in is loaded through JUCE's hosting with a saved page
// state that maps Crunch to a controller, its editor is opened as a host opens
// it, and the host's controller then moves Crunch as the host sees it.
#include "HostedPlugin.h"
#include "TempFolder.h"
#include "tests/webview/XvfbSession.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;
const char* const mappedState = R"({"v":1,"midi":{"crunch":{"ch":0,"cc":74}}})";

juce::File vst3Bundle()
{
    // The binary sits in QUILLMERE.vst3/Contents/<architecture>/.
    return juce::File (QUILLMERE_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
}

std::unique_ptr<juce::AudioPluginInstance> load (juce::AudioPluginFormat& format, const juce::String& id)
{
    return loadPlugin (format, id, rate, block);
}

// The plug-in's own state block inside what a host saves, each format its way.
struct StateWrapping
{
    std::function<juce::MemoryBlock (const juce::MemoryBlock& saved)> unwrap;
    std::function<juce::MemoryBlock (const juce::MemoryBlock& saved, const juce::MemoryBlock& block)> wrap;
};

// JUCE's VST3 hosting: XML whose IComponent holds the block as base64.
StateWrapping vst3Wrapping()
{
    auto component = [] (const juce::MemoryBlock& saved) {
        return juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    };
    return { [component] (const juce::MemoryBlock& saved) {
                juce::MemoryBlock inner;
                if (auto xml = component (saved))
                    inner.fromBase64Encoding (xml->getChildByName ("IComponent")->getAllSubText());
                return inner;
            },
             [component] (const juce::MemoryBlock& saved, const juce::MemoryBlock& inner) {
                 juce::MemoryBlock result;
                 if (auto xml = component (saved))
                 {
                     xml->getChildByName ("IComponent")->deleteAllTextElements();
                     xml->getChildByName ("IComponent")->addTextElement (inner.toBase64Encoding());
                     juce::AudioProcessor::copyXmlToBinary (*xml, result);
                 }
                 return result;
             } };
}

// JUCE's LV2 hosting: Turtle text whose StateString property holds the block as base64.
StateWrapping lv2Wrapping()
{
    const auto property = "<" + juce::String (QUILLMERE_LV2_URI) + ":StateString> \"";
    auto split = [property] (const juce::MemoryBlock& saved, juce::String& before, juce::String& after) {
        const auto text = saved.toString();
        const auto start = text.indexOf (property);
        if (start < 0)
            return juce::String();
        before = text.substring (0, start + property.length());
        const auto rest = text.substring (start + property.length());
        after = rest.fromFirstOccurrenceOf ("\"", true, false);
        return rest.upToFirstOccurrenceOf ("\"", false, false);
    };
    return { [split] (const juce::MemoryBlock& saved) {
                juce::String before, after;
                juce::MemoryBlock inner;
                inner.fromBase64Encoding (split (saved, before, after));
                return inner;
            },
             [split] (const juce::MemoryBlock& saved, const juce::MemoryBlock& inner) {
                 juce::String before, after;
                 split (saved, before, after);
                 const auto text = before + inner.toBase64Encoding() + after;
                 return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
             } };
}

juce::String pageStateOf (juce::AudioPluginInstance& plugin, const StateWrapping& wrapping)
{
    juce::MemoryBlock saved;
    plugin.getStateInformation (saved);
    const auto inner = wrapping.unwrap (saved);
    return juce::ValueTree::readFromData (inner.getData(), inner.getSize()).getProperty ("uiState").toString();
}

void setPageState (juce::AudioPluginInstance& plugin, const StateWrapping& wrapping, const juce::String& text)
{
    juce::MemoryBlock saved;
    plugin.getStateInformation (saved);
    const auto inner = wrapping.unwrap (saved);
    auto tree = juce::ValueTree::readFromData (inner.getData(), inner.getSize());
    tree.setProperty ("uiState", text, nullptr);
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    const auto rewrapped = wrapping.wrap (saved, out.getMemoryBlock());
    plugin.setStateInformation (rewrapped.getData(), (int) rewrapped.getSize());
}

juce::AudioProcessorParameter* crunchOf (juce::AudioPluginInstance& plugin)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (100) == "Crunch")
            return p;
    return nullptr;
}

// Blocks with the controller at `value`, the message loop run between them,
// until Crunch reads `expected` or the guard runs out.
bool controllerMovesCrunch (juce::AudioPluginInstance& plugin, int value, float expected)
{
    auto* crunch = crunchOf (plugin);
    return crunch != nullptr && pumpUntil ([&] {
               juce::AudioBuffer<float> audio (2, block);
               audio.clear();
               juce::MidiBuffer midi;
               midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, value), 0);
               plugin.processBlock (audio, midi);
               return std::abs (crunch->getValue() - expected) < 1e-6f;
           },
                                           hangGuardMs);
}

void runTheMapping (juce::AudioPluginInstance& plugin, const StateWrapping& wrapping)
{
    setPageState (plugin, wrapping, mappedState);
    ASSERT_EQ (pageStateOf (plugin, wrapping), mappedState);
    plugin.prepareToPlay (rate, block);

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);

    // The page answers the restored state with its own whole one: it has
    // started, with the mapping.
    ASSERT_TRUE (pumpUntil ([&] { return pageStateOf (plugin, wrapping).contains ("\"p\":"); }, hangGuardMs))
        << pageStateOf (plugin, wrapping);
    EXPECT_TRUE (pageStateOf (plugin, wrapping).contains (R"("midi":{"crunch":{"ch":0,"cc":74}})"));

    EXPECT_TRUE (controllerMovesCrunch (plugin, 127, 1.0f)) << crunchOf (plugin)->getValue();
    EXPECT_TRUE (controllerMovesCrunch (plugin, 0, 0.0f)) << crunchOf (plugin)->getValue();

    editor.reset();
    plugin.releaseResources();
}
} // namespace

TEST (HostMidi, AControllerSentToTheVst3MovesTheControlItsPageMapped)
{
    juce::VST3PluginFormat format;
    auto plugin = load (format, vst3Bundle().getFullPathName());
    ASSERT_NE (plugin, nullptr);
    runTheMapping (*plugin, vst3Wrapping());
}

TEST (HostMidi, AControllerSentToTheLv2MovesTheControlItsPageMapped)
{
    juce::LV2PluginFormat format;
    format.searchPathsForPlugins (juce::FileSearchPath (juce::File (QUILLMERE_LV2_BUNDLE).getParentDirectory().getFullPathName()),
                                  false);
    auto plugin = load (format, QUILLMERE_LV2_URI);
    ASSERT_NE (plugin, nullptr);
    runTheMapping (*plugin, lv2Wrapping());
}

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    if (testing::GTEST_FLAG (list_tests))
        return RUN_ALL_TESTS();

    // One X server for the process: JUCE keeps the connection it opened first.
    XvfbSession x;
    if (! x.start())
    {
        std::fprintf (stderr, "could not start Xvfb and its window manager\n");
        return 1;
    }
    // A home of its own: JUCE's LV2 hosting also searches ~/.lv2, and the
    // page's web storage lands in the cache folder.
    const juce::File home (juce::String (makeTempFolder ("quillmere-host-midi-")));
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CACHE_HOME", home.getChildFile (".cache").getFullPathName().toRawUTF8(), 1);
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    home.deleteRecursively();
    return result;
}
