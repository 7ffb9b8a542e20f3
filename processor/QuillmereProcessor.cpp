/*
 * Constructs the processor with a stereo main bus in and out and with its parameter tree state. It
 * ties every table parameter to the processor's per-index caches and registers the processor as a
 * listener for each one; the destructor removes those listeners again. Only stereo-to-stereo,
 * mono-to-stereo and mono-to-mono layouts are accepted.
 */
#include "processor/QuillmereProcessor.h"

#include "editor/QuillmereEditor.h"
#include "processor/ParameterLayout.h"

QuillmereProcessor::QuillmereProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "QuillmereParams", createParameterLayout())
{
    for (int i = 0; i < parameterCount; ++i)
    {
        const juce::String id = parameterIds[i];
        parameterIdStrings[i] = id;
        parameters[i] = apvts.getParameter (id);
        const float initial = getDefaultNormalisedValue (i);
        uiKnownValue[i].store (initial);
        hostValue[i].store (initial);
        hostChanged[i].store (0);
        apvts.addParameterListener (id, this);
        rawValues[i] = apvts.getRawParameterValue (id);
        engineIndex[i] = i;
        // lastRawValue starts at -1, a value that no 0..1 parameter ever holds.
        lastRawValue[i] = -1.0f;
    }

    // dynamic_cast yields null if "bypass" is not a bool parameter, and getBypassParameter then
    // returns that null.
    bypassParameter = dynamic_cast<juce::AudioParameterBool*> (apvts.getParameter ("bypass"));
    // The engine is prepared with the initial 48000 rate before the host has called prepareToPlay.
    engine.prepare (currentSampleRate.load());
}

QuillmereProcessor::~QuillmereProcessor()
{
    for (int i = 0; i < parameterCount; ++i)
        apvts.removeParameterListener (parameterIdStrings[i], this);
}

juce::AudioProcessorEditor* QuillmereProcessor::createEditor()
{
    return new QuillmereEditor (*this);
}

bool QuillmereProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    if (out == stereo)
        return in == stereo || in == mono;
    if (out == mono)
        return in == mono;
    return false;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuillmereProcessor();
}
