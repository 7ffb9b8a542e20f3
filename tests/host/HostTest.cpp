// Loads the built QUILLMERE.vst3 as a host would and checks what a host sees:
// parameters and their texts, bus layouts, audio, bypass and state.
#include "BusLayoutCases.h"
#include "HostedPlugin.h"
#include "Vst3Parameters.h"
#include "RoundTripValues.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Climbing three levels (architecture folder, Contents, bundle) gives the bundle path, which
// loadPlugin hands to the VST3 format.
juce::File bundle()
{
    // The binary sits in QUILLMERE.vst3/Contents/<architecture>/.
    return juce::File (QUILLMERE_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
}

// Defaults to 48 kHz and 512-sample blocks; returns null when the format finds nothing at the
// bundle path.
std::unique_ptr<juce::AudioPluginInstance> load (double rate = 48000.0, int block = 512)
{
    juce::VST3PluginFormat format;
    return loadPlugin (format, bundle().getFullPathName(), rate, block);
}

// The output is the same for a given seed. It is a sine whose frequency grows with the channel
// index, plus noise within ±0.025, so every sample stays below 0.625 in magnitude.
juce::AudioBuffer<float> signal (int channels, int samples, int seed)
{
    juce::AudioBuffer<float> b (channels, samples);
    juce::Random random (seed);
    for (int ch = 0; ch < channels; ++ch)
        for (int k = 0; k < samples; ++k)
            b.setSample (ch, k, 0.6f * std::sin (0.03f * static_cast<float> (k) * static_cast<float> (ch + 1)) + 0.05f * (random.nextFloat() - 0.5f));
    return b;
}

bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int k = 0; k < b.getNumSamples(); ++k)
            if (! std::isfinite (b.getSample (ch, k)))
                return false;
    return true;
}

// Returns the first parameter whose name, cut to 100 characters, matches, or null when none does.
juce::AudioProcessorParameter* byName (juce::AudioPluginInstance& p, const juce::String& name)
{
    for (auto* param : p.getParameters())
        if (param->getName (100) == name)
            return param;
    return nullptr;
}

// Each test gets a fresh instance. The ASSERT in SetUp stops the test when the bundle loads
// nothing.
struct HostFixture : testing::Test
{
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    void SetUp() override
    {
        plugin = load();
        ASSERT_NE (plugin, nullptr) << "no plug-in at " << bundle().getFullPathName();
    }
};
} // namespace

TEST_F (HostFixture, DescribesItself)
{
    const auto d = plugin->getPluginDescription();
    EXPECT_EQ (d.name, "QUILLMERE");
    EXPECT_EQ (d.manufacturerName, "Vask Moor");
    EXPECT_EQ (d.version, "1.0.0");
    EXPECT_TRUE (d.category.contains ("Fx"));
    EXPECT_TRUE (d.category.contains ("Distortion"));
    EXPECT_FALSE (d.isInstrument);
    // MIDI in, for the page's MIDI learn; none out.
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_DOUBLE_EQ (plugin->getTailLengthSeconds(), 12.0);
    EXPECT_EQ (plugin->getLatencySamples(), 0);
}

TEST_F (HostFixture, ParametersNamesIdsAndTexts)
{
    const auto& params = plugin->getParameters();
    // The plug-in's own parameters come first, then the MIDI controller parameters. Those
    // controller parameters must not be automatable.
    ASSERT_EQ (params.size(), vst3OwnParameters + vst3MidiControllerParameters);
    for (int i = vst3OwnParameters; i < params.size(); ++i)
        ASSERT_FALSE (params[i]->isAutomatable()) << params[i]->getName (100);

    // The first rowCount parameters line up with textTable rows in order, and each is checked at
    // 0, at its default and at 1.
    for (int i = 0; i < valueTexts::rowCount; ++i)
    {
        const auto& row = valueTexts::textTable[i];
        SCOPED_TRACE (row.id);
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (params[i]);
        ASSERT_NE (hosted, nullptr);
        // The wrapper derives the host id from our id's hash.
        const auto expectedId = static_cast<juce::uint32> (juce::String (row.id).hashCode()) & 0x7fffffffu;
        EXPECT_EQ (hosted->getParameterID(), juce::String (expectedId));
        EXPECT_EQ (hosted->getText (0.0f, 100), row.atZero);
        EXPECT_EQ (hosted->getText (hosted->getDefaultValue(), 100), row.atDefault);
        EXPECT_EQ (hosted->getText (1.0f, 100), row.atOne);
        EXPECT_TRUE (hosted->isAutomatable());
    }

    const auto names = juce::StringArray { "Console", "Bits-Rate Bias", "Echo Ping-Pong", "Output" };
    for (const auto& name : names)
        EXPECT_NE (byName (*plugin, name), nullptr) << name;

    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    // The bypass parameter must sit right after the text-table rows, at index rowCount.
    EXPECT_EQ (bypass, params[valueTexts::rowCount]);
    EXPECT_EQ (bypass->getName (100), "Bypass");
    EXPECT_EQ (bypass->getDefaultValue(), 0.0f);
}

TEST_F (HostFixture, TypedTextSetsTheValue)
{
    auto* output = byName (*plugin, "Output");
    ASSERT_NE (output, nullptr);
    // Typed text must map to the normalized value: "-6.0 dB" on Output and "25%" on Crunch both
    // give 0.25.
    EXPECT_NEAR (output->getValueForText ("-6.0 dB"), 0.25f, 1e-6f);
    auto* crunch = byName (*plugin, "Crunch");
    EXPECT_NEAR (crunch->getValueForText ("25%"), 0.25f, 1e-6f);
}

TEST_F (HostFixture, BusLayouts)
{
    for (const auto& c : busLayoutCases())
    {
        // JUCE's VST3 hosting deactivates a disabled bus and offers the bus's
        // last enabled layout in its place: the plug-in never sees it disabled.
        if (c.in.isDisabled() || c.out.isDisabled())
            continue;
        // Each case is tried as a layout of exactly one input bus and one output bus.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (plugin->checkBusesLayoutSupported (layout), c.accepted) << c.name;
    }
}

TEST_F (HostFixture, BypassOutputIsTheInputBitForBit)
{
    // Bypass is set before prepareToPlay. Each of the 8 rounds then sends a new seed and compares
    // every sample exactly, so any change in gain or any processing fails.
    plugin->getBypassParameter()->setValueNotifyingHost (1.0f);
    plugin->prepareToPlay (48000.0, 512);
    juce::MidiBuffer midi;
    for (int round = 0; round < 8; ++round)
    {
        auto b = signal (2, 512, round);
        const auto original = b;
        plugin->processBlock (b, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < 512; ++k)
                ASSERT_EQ (b.getSample (ch, k), original.getSample (ch, k)) << "round " << round;
    }
    plugin->releaseResources();
}

TEST_F (HostFixture, ProcessesAtEveryRateAndBlockSize)
{
    juce::MidiBuffer midi;
    // Each rate is re-prepared with a largest block of 4096. The sizes 1, 17 and 333 and the
    // repeated sizes vary the order of blocks. Crunch moves between blocks through seed % 5 / 4,
    // that is 0, 0.25, 0.5, 0.75 and 1. A loudest value above 0 shows the run was not all silence.
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        plugin->releaseResources();
        plugin->prepareToPlay (rate, 4096);
        byName (*plugin, "Drive")->setValueNotifyingHost (0.6f);
        float loudest = 0.0f;
        int seed = 0;
        for (int size : { 1, 17, 512, 4096, 17, 1, 4096, 512, 333 })
        {
            auto b = signal (2, size, ++seed);
            plugin->processBlock (b, midi);
            ASSERT_TRUE (allFinite (b)) << "block of " << size;
            loudest = std::max (loudest, b.getMagnitude (0, size));
            byName (*plugin, "Crunch")->setValueNotifyingHost (static_cast<float> (seed % 5) / 4.0f);
        }
        EXPECT_GT (loudest, 0.0f);
    }
    plugin->releaseResources();
}

TEST_F (HostFixture, StateSurvivesAFreshInstance)
{
    // Echo Time at 0 tests the bottom of its range. The reload must restore every value and then
    // save the same bytes.
    byName (*plugin, "Drive")->setValueNotifyingHost (0.7f);
    byName (*plugin, "Console")->setValueNotifyingHost (1.0f);
    byName (*plugin, "Echo Time")->setValueNotifyingHost (0.0f);
    juce::MemoryBlock state;
    plugin->getStateInformation (state);

    auto fresh = load();
    ASSERT_NE (fresh, nullptr);
    fresh->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    for (int i = 0; i < plugin->getParameters().size(); ++i)
        EXPECT_FLOAT_EQ (fresh->getParameters()[i]->getValue(), plugin->getParameters()[i]->getValue())
            << plugin->getParameters()[i]->getName (100);
    juce::MemoryBlock again;
    fresh->getStateInformation (again);
    // Equal bytes mean a restore followed by a save changes nothing in the block.
    EXPECT_EQ (again, state);
}

// Through the host's own save: every parameter comes back bit for bit, also
// values that a short decimal form would round.
TEST_F (HostFixture, EveryParameterValueComesBackExactly)
{
    auto& parameters = plugin->getParameters();
    for (int i = 0; i < vst3OwnParameters; ++i)
        parameters[i]->setValueNotifyingHost (parameters[i]->getNumSteps() == 2 ? 1.0f : roundTripValueFor (i));
    juce::MemoryBlock state;
    plugin->getStateInformation (state);

    auto fresh = load();
    ASSERT_NE (fresh, nullptr);
    fresh->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    for (int i = 0; i < vst3OwnParameters; ++i)
        EXPECT_EQ (fresh->getParameters()[i]->getValue(), parameters[i]->getValue()) << parameters[i]->getName (100);
}

TEST_F (HostFixture, BadStateBlocksAreIgnored)
{
    byName (*plugin, "Drive")->setValueNotifyingHost (0.7f);
    juce::MemoryBlock good;
    plugin->getStateInformation (good);
    // The host's state is XML whose IComponent element holds the plug-in's own block as base64.
    auto xml = juce::AudioProcessor::getXmlFromBinary (good.getData(), static_cast<int> (good.getSize()));
    ASSERT_NE (xml, nullptr);
    juce::MemoryBlock component;
    ASSERT_TRUE (component.fromBase64Encoding (xml->getChildByName ("IComponent")->getAllSubText()));

    juce::MemoryBlock garbage (700);
    juce::Random random (5);
    for (size_t k = 0; k < garbage.getSize(); ++k)
        garbage[k] = static_cast<char> (random.nextInt (256));
    // A count claiming far more children than the bytes hold.
    juce::MemoryBlock lying;
    // The 10 bytes include the name's terminating zero; the counts follow straight after it.
    lying.append ("Quillmere\0", 10);
    const unsigned char counts[] = { 0, 4, 0xff, 0xff, 0xff, 0x7f };
    lying.append (counts, sizeof (counts));

    // "truncated" is the first half of the good component's bytes.
    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "empty", juce::MemoryBlock() },
        { "random bytes", garbage },
        { "truncated", juce::MemoryBlock (component.getData(), component.getSize() / 2) },
        { "lying count", lying },
    };
    for (const auto& [name, bytes] : cases)
    {
        SCOPED_TRACE (name);
        // Each case copies the good XML and replaces only the IComponent text, so the wrapper
        // stays valid and only the plug-in's block is bad.
        auto doc = std::make_unique<juce::XmlElement> (*xml);
        doc->getChildByName ("IComponent")->deleteAllTextElements();
        doc->getChildByName ("IComponent")->addTextElement (bytes.toBase64Encoding());
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*doc, block);
        plugin->setStateInformation (block.getData(), static_cast<int> (block.getSize()));
        // Drive must keep 0.7 after each rejected block. After all cases, a save must give the
        // good bytes exactly.
        EXPECT_FLOAT_EQ (byName (*plugin, "Drive")->getValue(), 0.7f);
    }
    juce::MemoryBlock after;
    plugin->getStateInformation (after);
    EXPECT_EQ (after, good);
}

// One GUI initialiser spans every test in the run.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
