/*
 * Builds the host's parameter list from the parameter table: every table entry becomes a float
 * parameter on a plain 0..1 range, with text conversion done by ValueText, and a boolean bypass
 * follows the table entries. Choice defaults are scaled into 0..1 so they match how the text
 * functions read a choice.
 */
#include "processor/ParameterLayout.h"

#include "engine/ParameterTable.h"
#include "processor/ValueText.h"

float getDefaultNormalisedValue (int index)
{
    const int choices = getChoiceCount (index);
    const double plain = getDefaultValue (index);
    // Example: a default of choice 2 out of 3 choices gives 2 / 2 = 1.0, while a continuous
    // default of 0.25 stays 0.25.
    return static_cast<float> (choices != 0 ? plain / (choices - 1) : plain);
}

juce::String getParameterName (int index) { return parameterNames[index]; }
juce::String getParameterId (int index) { return parameterIds[index]; }

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (int i = 0; i < parameterCount; ++i)
    {
        auto attributes = juce::AudioParameterFloatAttributes()
                              .withStringFromValueFunction ([i] (float v, int) { return parameterValueToText (i, v); })
                              .withValueFromStringFunction ([i] (const juce::String& t) { return parameterTextToValue (i, t); });

        layout.add (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { getParameterId (i), 1 }, getParameterName (i),
            juce::NormalisableRange<float> (0.0f, 1.0f), getDefaultNormalisedValue (i), attributes));
    }

    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "bypass", 1 }, "Bypass", false));
    return layout;
}
